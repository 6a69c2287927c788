// The application object: title, main form, and the event loop whose failure
// trap shows every failure that escapes a handler. Qt never sees a failure:
// every handler of the program runs through Dispatch (Dispatch.h), whose
// trap the application sets for as long as it lives.
#pragma once

#include <QApplication>
#include <QPointer>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace slimora::platform {

class TForm;

class TApplication {
 public:
  TApplication(int& argc, char** argv);
  ~TApplication();
  TApplication(const TApplication&) = delete;
  TApplication& operator=(const TApplication&) = delete;

  // Sets up what the program needs before its first form: the icon.
  void Initialize();

  // The caption of every message box and the name of the program's windows.
  const std::string& Title() const { return title_; }
  void SetTitle(std::string title);

  // Creates a form owned by the application. `reference` names the form
  // before its construction begins, so that its handlers may use it; the
  // first form created becomes the main form.
  template <class Form>
  void CreateForm(Form*& reference) {
    void* memory = ::operator new(sizeof(Form));
    reference = static_cast<Form*>(memory);
    Form* form;
    try {
      form = new (memory) Form();
    } catch (...) {
      reference = nullptr;
      ::operator delete(memory);
      throw;
    }
    Adopt(form);
  }

  TForm* MainForm() const { return mainForm_; }

  // Shows the main form and processes events until it is closed; returns the
  // exit code (0). `shown` runs once through Dispatch, as the first event
  // after the form was shown, so that what it opens comes up over the form.
  int Run(const std::function<void()>& shown = {});

  // Reports a failure that escaped a handler.
  void HandleFailure(const std::exception& failure) noexcept;

  // Where failures are shown; tests replace it to watch them.
  using FailureSink = std::function<void(const std::exception&)>;
  void SetFailureSink(FailureSink sink) { failureSink_ = std::move(sink); }

 private:
  class QtApplication;
  void Adopt(TForm* form);

  std::unique_ptr<QtApplication> qt_;
  std::vector<std::unique_ptr<QObject>> translators_;
  std::string title_;
  std::vector<std::unique_ptr<TForm>> forms_;
  TForm* mainForm_ = nullptr;
  FailureSink failureSink_;
};

// The one application object, from its construction to its destruction.
extern TApplication* Application;

// The information message: the application title as caption, no icon, the
// text, one "OK" that Enter, Esc, a click and the close box all press.
// Returns when it is closed.
void ShowInformation(const std::string& text);

// The failure report: the failure's message, "." appended by WithFullStop,
// in a box with the stop icon and one OK, captioned with the title.
void ReportFailure(const std::exception& failure);

// The message as reported: one "." appended when the last character compares
// greater than "." (so after every double-byte character, digit and letter).
std::string WithFullStop(std::string message);

// Makes `window` the active window again once a box or dialog that covered it
// has closed, as the window system does where it manages windows.
void Reactivate(const QPointer<QWidget>& window);

// A question with the buttons Yes and No (Yes the default, no icon), in a box
// owned by `owner`; true for Yes.
bool AskYesNo(QWidget* owner, const std::string& text, const std::string& caption);

// The text of a failure: its what(), which every failure kind fills with
// its final message.
std::string MessageOf(const std::exception& failure);

}  // namespace slimora::platform
