#include "platform/Application.h"

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QTranslator>
#include <QWidget>

#include "platform/Dispatch.h"
#include "platform/FileNames.h"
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
  SetFailureTrap([this](const std::exception& failure) { HandleFailure(failure); });
}

TApplication::~TApplication() {
  forms_.clear();
  SetFailureTrap({});
  Application = nullptr;
}

void TApplication::Initialize() {
  // Qt's own texts (Yes, No, the file dialogs) in the system's language.
  const QString translations = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  for (const char* catalogue : {"qtbase"}) {
    auto translator = std::make_unique<QTranslator>();
    if (translator->load(QLocale::system(), QString::fromLatin1(catalogue), QStringLiteral("_"),
                         translations)) {
      QApplication::installTranslator(translator.get());
      translators_.push_back(std::move(translator));
    }
  }
  QIcon icon;
  for (int size : {16, 32, 48, 64, 128, 256}) {
    icon.addFile(QStringLiteral(":/app/slimora-%1.png").arg(size), QSize(size, size));
  }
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

int TApplication::Run(const std::function<void()>& shown) {
  if (mainForm_ != nullptr) mainForm_->ShowAsMainForm();
  if (shown) QTimer::singleShot(0, qt_.get(), [shown] { Dispatch(shown); });
  return QApplication::exec();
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

std::string MessageOf(const std::exception& failure) { return failure.what(); }

namespace {

QString TitleText() {
  return Application != nullptr ? QString::fromStdString(Application->Title()) : QString();
}

}  // namespace

void Reactivate(const QPointer<QWidget>& window) {
  // Once the closed box or dialog is gone from the window system as well.
  QTimer::singleShot(0, qApp, [window] {
    if (window != nullptr && window->isVisible()) window->activateWindow();
  });
}

namespace {

// What every box of the program shares: buttons with their text alone (a
// desktop's style would put icons on them) and a title bar with only a close
// box; the box keeps the size of its text.
void PlainBox(QMessageBox& box) {
  box.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                     Qt::WindowCloseButtonHint);
  for (QAbstractButton* button : box.buttons()) button->setIcon(QIcon());
}

// Shows an application-modal box with one OK; afterwards the window that was
// active before is active again.
void ShowBox(QMessageBox::Icon icon, const QString& text, bool centred) {
  QPointer<QWidget> active = QApplication::activeWindow();
  QMessageBox box(icon, TitleText(), text);
  QPushButton* ok = box.addButton(QMessageBox::Ok);
  box.setDefaultButton(ok);
  box.setEscapeButton(ok);
  box.setWindowModality(Qt::ApplicationModal);
  PlainBox(box);
  if (centred) {
    if (auto* buttons = box.findChild<QDialogButtonBox*>()) buttons->setCenterButtons(true);
  }
  box.exec();
  Reactivate(active);
}

}  // namespace

void ShowInformation(const std::string& text) {
  ShowBox(QMessageBox::NoIcon, QString::fromStdString(text), true);
}

bool AskYesNo(QWidget* owner, const std::string& text, const std::string& caption) {
  QMessageBox box(QMessageBox::NoIcon, QString::fromStdString(caption),
                  QString::fromStdString(text), QMessageBox::Yes | QMessageBox::No, owner);
  box.setDefaultButton(QMessageBox::Yes);
  box.setWindowModality(Qt::WindowModal);
  PlainBox(box);
  const bool yes = box.exec() == QMessageBox::Yes;
  Reactivate(owner);
  return yes;
}

void ReportFailure(const std::exception& failure) {
  if (QWidget* grabber = QWidget::mouseGrabber()) grabber->releaseMouse();
  // A file failure's message holds the file name's bytes exactly.
  ShowBox(QMessageBox::Critical, ShownText(WithFullStop(MessageOf(failure))), false);
}

}  // namespace slimora::platform
