#include "platform/Application.h"

#include <QIcon>
#include <QMessageBox>
#include <QPushButton>
#include <QWidget>

#include <stdexcept>

#include "core/Failures.h"
#include "platform/Form.h"

namespace slimora::platform {

TApplication* Application = nullptr;

// Qt's application, with a last catch for failures thrown from an event
// handler that did not go through Dispatch.
class TApplication::QtApplication : public QApplication {
 public:
  using QApplication::QApplication;

  bool notify(QObject* receiver, QEvent* event) override {
    try {
      return QApplication::notify(receiver, event);
    } catch (const std::exception& failure) {
      if (Application != nullptr) Application->HandleFailure(failure);
      return true;
    }
  }
};

TApplication::TApplication(int& argc, char** argv)
    : qt_(std::make_unique<QtApplication>(argc, argv)) {
  Application = this;
  failureSink_ = [](const std::exception& failure) { ReportFailure(failure); };
}

TApplication::~TApplication() {
  forms_.clear();
  Application = nullptr;
}

void TApplication::Initialize() {
  QIcon icon;
  icon.addFile(QStringLiteral(":/app/slimora-32.png"), QSize(32, 32));
  icon.addFile(QStringLiteral(":/app/slimora-16.png"), QSize(16, 16));
  QApplication::setWindowIcon(icon);
}

void TApplication::SetTitle(std::string title) {
  title_ = std::move(title);
  QApplication::setApplicationName(QString::fromStdString(title_));
}

void TApplication::Adopt(TForm* form) {
  forms_.emplace_back(form);
  if (mainForm_ == nullptr) mainForm_ = form;
}

int TApplication::Run() {
  if (mainForm_ != nullptr) mainForm_->ShowAsMainForm();
  return QApplication::exec();
}

void TApplication::Dispatch(const std::function<void()>& handler) noexcept {
  try {
    handler();
  } catch (const std::exception& failure) {
    HandleFailure(failure);
  } catch (...) {
    HandleFailure(std::runtime_error("unknown failure"));
  }
}

void TApplication::HandleFailure(const std::exception& failure) noexcept {
  try {
    failureSink_(failure);
  } catch (...) {
    // Reporting itself failed (no memory for the box): nothing more to do.
  }
}

std::string WithFullStop(std::string message) {
  // A multi-byte UTF-8 character ends in a byte of 0x80 or above, so comparing
  // the last byte gives the same answer as comparing the last character.
  if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') message += '.';
  return message;
}

std::string MessageOf(const std::exception& failure) {
  if (const auto* known = dynamic_cast<const Exception*>(&failure)) return known->Message();
  return failure.what();
}

namespace {

QString TitleText() {
  return Application != nullptr ? QString::fromStdString(Application->Title()) : QString();
}

}  // namespace

void ShowInformation(const std::string& text) {
  QMessageBox box(QMessageBox::NoIcon, TitleText(), QString::fromStdString(text));
  QPushButton* ok = box.addButton(QMessageBox::Ok);
  box.setDefaultButton(ok);
  box.setEscapeButton(ok);
  box.setWindowModality(Qt::ApplicationModal);
  box.exec();
}

void ReportFailure(const std::exception& failure) {
  if (QWidget* grabber = QWidget::mouseGrabber()) grabber->releaseMouse();
  QMessageBox box(QMessageBox::Critical, TitleText(),
                  QString::fromStdString(WithFullStop(MessageOf(failure))));
  QPushButton* ok = box.addButton(QMessageBox::Ok);
  box.setDefaultButton(ok);
  box.setEscapeButton(ok);
  box.setWindowModality(Qt::ApplicationModal);
  box.exec();
}

}  // namespace slimora::platform
