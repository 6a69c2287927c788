#include "platform/Form.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QMimeData>
#include <QScreen>
#include <QShortcut>
#include <QUiLoader>
#include <cmath>

#include "pane/PaneCodec.h"
#include "platform/Controls.h"
#include "platform/Dialogs.h"
#include "platform/Dispatch.h"
#include "platform/FileNames.h"
#include "platform/Fonts.h"
#include "platform/Memo.h"

namespace slimora::platform {
namespace {

constexpr int kDesignPixelsPerInch = 96;

[[noreturn]] void LayoutFault(const QString& what) {
  throw std::logic_error("stored layout: " + what.toStdString());
}

// Builds the layout's components as the platform's classes; the root of the
// layout is the form that is being constructed.
class FormLoader : public QUiLoader {
 public:
  explicit FormLoader(TForm* form) : form_(form) {}

  QWidget* createWidget(const QString& className, QWidget* parent, const QString& name) override {
    QWidget* widget = nullptr;
    if (parent == nullptr) {
      if (className != QLatin1String("TForm") || rootMade_)
        LayoutFault("the root must be one TForm");
      rootMade_ = true;
      widget = form_;
    } else if (className == QLatin1String("TLabel")) {
      widget = new TLabel(parent);
    } else if (className == QLatin1String("TButton")) {
      widget = new TButton(parent);
    } else if (className == QLatin1String("TMemo")) {
      widget = new TMemo(parent);
    } else if (className == QLatin1String("TOpenDialog")) {
      widget = new TOpenDialog(parent);
    } else if (className == QLatin1String("TSaveDialog")) {
      widget = new TSaveDialog(parent);
    } else {
      LayoutFault("unknown component class " + className);
    }
    widget->setObjectName(name);
    return widget;
  }

 private:
  TForm* form_;
  bool rootMade_ = false;
};

QVariant Setting(const QObject* object, const char* name) {
  QVariant value = object->property(name);
  if (!value.isValid()) {
    LayoutFault(object->objectName() + " has no setting " + QString::fromLatin1(name));
  }
  return value;
}

QString Text(const QObject* object, const char* name) { return Setting(object, name).toString(); }

void Expect(const QObject* object, const char* name, const QString& supported) {
  if (Text(object, name) != supported) {
    LayoutFault(object->objectName() + "." + QString::fromLatin1(name) + " = " +
                Text(object, name) + " is not supported");
  }
}

}  // namespace

int TextHeight(const QFont& font) {
  return QFontMetrics(font).size(Qt::TextSingleLine, QStringLiteral("0")).height();
}

int FontPixelHeight(int fontHeight, double resolution, int designResolution) {
  const int height = fontHeight < 0 ? -fontHeight : fontHeight;
  if (resolution == designResolution) return height;
  return static_cast<int>(std::lround(height * resolution / designResolution));
}

void ScaleLayout(QWidget* form, QSize& clientSize, int textHeight, int designHeight) {
  if (textHeight == designHeight) return;
  auto scale = [&](int value) {
    return static_cast<int>(std::lround(static_cast<double>(value) * textHeight / designHeight));
  };
  clientSize = QSize(scale(clientSize.width()), scale(clientSize.height()));
  for (QWidget* control : form->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
    const QRect old = control->geometry();
    const int left = scale(old.left()), top = scale(old.top());
    control->setGeometry(left, top, scale(old.left() + old.width()) - left,
                         scale(old.top() + old.height()) - top);
  }
}

TForm::TForm(const QString& layoutResource, const Handlers& handlers) : QWidget(nullptr) {
  Load(layoutResource);
  ApplyFormSettings();
  BindHandlers(handlers);
}

void TForm::Created() {
  if (HasFailureTrap()) {
    Dispatch([this] { onCreate_(this); });
  } else {
    onCreate_(this);
  }
}

void TForm::Load(const QString& layoutResource) {
  QFile file(layoutResource);
  if (!file.open(QIODevice::ReadOnly)) LayoutFault("cannot read " + layoutResource);
  FormLoader loader(this);
  if (loader.load(&file) != this) LayoutFault(loader.errorString());
}

void TForm::ApplyFormSettings() {
  Expect(this, "BorderStyle", QStringLiteral("bsSingle"));
  Expect(this, "BorderIcons", QStringLiteral("biSystemMenu,biMinimize"));
  Expect(this, "Position", QStringLiteral("poDefault"));
  Expect(this, "Color", QStringLiteral("clBtnFace"));
  Expect(this, "FontCharset", QStringLiteral("SHIFTJIS_CHARSET"));
  Expect(this, "FontColor", QStringLiteral("clWindowText"));
  Expect(this, "FontStyle", QString());
  if (Setting(this, "OldCreateOrder").toBool()) LayoutFault("OldCreateOrder is not supported");

  // The font: the stored face or its stand-in, at the stored height scaled to
  // the screen's resolution.
  const int designPixelsPerInch = Setting(this, "PixelsPerInch").toInt();
  const int designHeight = Setting(this, "TextHeight").toInt();
  const QScreen* screen = QGuiApplication::primaryScreen();
  const double resolution = screen != nullptr ? screen->logicalDotsPerInch() : kDesignPixelsPerInch;
  const int fontHeight = Setting(this, "FontHeight").toInt();
  std::vector<StoredCaption> captions;
  for (const TLabel* label : findChildren<TLabel*>()) {
    captions.push_back({label->text(), label->width()});
  }
  // The face is chosen by its metrics at the size the layout was made in.
  const int designPixelSize = FontPixelHeight(fontHeight, designPixelsPerInch, designPixelsPerInch);
  QFont formFont = font();
  formFont.setFamily(ChooseFamily(formFont.family(), designPixelSize, designHeight, captions));
  formFont.setPixelSize(FontPixelHeight(fontHeight, resolution, designPixelsPerInch));
  formFont.setBold(false);
  formFont.setItalic(false);
  setFont(formFont);

  QSize client(Setting(this, "ClientWidth").toInt(), Setting(this, "ClientHeight").toInt());
  ScaleLayout(this, client, TextHeight(formFont), designHeight);
  for (TLabel* label : findChildren<TLabel*>()) label->adjustSize();

  // A fixed single frame with a minimise box and no maximise box, placed
  // where the window system puts new windows.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  setFixedSize(client);
  setAttribute(Qt::WA_Moved, false);
  QPalette colours = palette();
  colours.setColor(QPalette::Window, colours.color(QPalette::Button));
  setPalette(colours);
  setAutoFillBackground(true);
  setFocusPolicy(Qt::NoFocus);

  for (TMemo* memo : findChildren<TMemo*>()) {
    Expect(memo, "ScrollBars", QStringLiteral("ssBoth"));
    if (Setting(memo, "WordWrap").toBool()) LayoutFault("WordWrap is not supported");
    // The stored line and one line break, as the pane's first text.
    const std::string initial = pane::PaneCodec::ShiftJis().Encode(Text(memo, "Lines") + u'\n');
    memo->StoreText(initial.c_str());
    memo->document()->clearUndoRedoStacks();
  }
  for (TCommonDialog* dialog : findChildren<TCommonDialog*>()) dialog->hide();
}

void TForm::BindHandlers(const Handlers& handlers) {
  auto find = [&](const QObject* component, const char* event) -> const Handler& {
    const std::string name = Text(component, event).toStdString();
    const auto found = handlers.find(name);
    if (found == handlers.end()) {
      LayoutFault(component->objectName() + "." + QString::fromLatin1(event) + ": no handler " +
                  QString::fromStdString(name));
    }
    return found->second;
  };
  onCreate_ = find(this, "OnCreate");
  for (TButton* button : findChildren<TButton*>()) button->OnClick = find(button, "OnClick");
}

std::string TForm::Caption() const { return windowTitle().toStdString(); }

void TForm::SetCaption(const std::string& caption) {
  // The caption may hold a file name that is no valid UTF-8.
  const QString title = ShownText(caption);
  if (windowTitle() != title) setWindowTitle(title);
}

void TForm::AcceptDropFiles() { setAcceptDrops(true); }

void TForm::AddShortcut(const QKeySequence& keys, QAbstractButton* button) {
  // Of the window, not of a control: the pane, which has the focus most of
  // the time, leaves every Ctrl key but its editing keys to the window.
  auto* shortcut = new QShortcut(keys, this);
  shortcut->setContext(Qt::WindowShortcut);
  connect(shortcut, &QShortcut::activated, button, &QAbstractButton::click);
}

void TForm::ShowAsMainForm() {
  show();
  activateWindow();
  raise();
  FocusFirstControl();
}

void TForm::FocusFirstControl() {
  // The first control of the tab order that takes the focus.
  QWidget* first = nextInFocusChain();
  while (first != this &&
         !(first->isEnabled() && first->isVisible() && (first->focusPolicy() & Qt::TabFocus))) {
    first = first->nextInFocusChain();
  }
  if (first != this) first->setFocus(Qt::ActiveWindowFocusReason);
}

bool TForm::event(QEvent* event) {
  const bool handled = QWidget::event(event);
  // Activated with no control focused (a disabled button had it): the focus
  // goes to the first control of the tab order.
  if (event->type() == QEvent::WindowActivate &&
      (focusWidget() == nullptr || focusWidget() == this)) {
    FocusFirstControl();
  }
  return handled;
}

bool TakeAsCopy(QDropEvent* event) {
  // Whatever the source proposes first: told of a move, a file manager may
  // move or delete the user's file once the load is done.
  if (!(event->possibleActions() & Qt::CopyAction)) {
    event->ignore();
    return false;
  }
  event->setDropAction(Qt::CopyAction);
  event->accept();
  return true;
}

void TForm::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasUrls()) TakeAsCopy(event);
}

void TForm::dragMoveEvent(QDragMoveEvent* event) {
  if (event->mimeData()->hasUrls()) TakeAsCopy(event);
}

void TForm::dropEvent(QDropEvent* event) {
  if (!event->mimeData()->hasUrls() || !TakeAsCopy(event)) return;
  const QList<QUrl> urls = event->mimeData()->urls();
  if (OnDropFiles && HasFailureTrap()) Dispatch([&] { OnDropFiles(urls); });
}

}  // namespace slimora::platform
