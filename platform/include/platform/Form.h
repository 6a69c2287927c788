// A form: a top-level window built from its stored layout (a Qt Designer
// file among the program's resources), with its components, its handlers
// bound by the names the layout gives, and the scaling of the layout to the
// text height of the form's font.
#pragma once

#include <QAbstractButton>
#include <QKeySequence>
#include <QList>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>

class QDropEvent;

namespace slimora::platform {

class TForm : public QWidget {
  Q_OBJECT

 public:
  using Handler = std::function<void(QObject* sender)>;
  using Handlers = std::map<std::string, Handler>;

  // Reads the layout from `layoutResource` (":/ui/...") and creates every
  // component in it; binds the layout's event names to `handlers`. A
  // component, property value or handler name that the layout and the form
  // do not agree on fails at once.
  TForm(const QString& layoutResource, const Handlers& handlers);

  // The window title, UTF-8; bytes of a caption that are no valid UTF-8 (a
  // file name's) show as \xNN.
  std::string Caption() const;
  void SetCaption(const std::string& caption);

  // The component of that name and class; std::logic_error when the layout
  // has none.
  template <class Component>
  Component* FindComponent(const char* name) {
    auto* component = findChild<Component*>(QString::fromLatin1(name), Qt::FindDirectChildrenOnly);
    if (component == nullptr) {
      throw std::logic_error(std::string("the stored layout has no component ") + name);
    }
    return component;
  }

  // The files dropped on the window from now on go to OnDropFiles.
  void AcceptDropFiles();
  std::function<void(const QList<QUrl>& urls)> OnDropFiles;

  // `keys` pressed anywhere in the window (the pane included) click `button`,
  // as a click with the mouse does; a disabled button takes no click.
  void AddShortcut(const QKeySequence& keys, QAbstractButton* button);

  // Shows the window as the program's main window, active, with the focus in
  // the first control of the tab order.
  void ShowAsMainForm();

 protected:
  // The end of construction, called last by the derived form: runs the
  // layout's OnCreate handler; a failure there is reported and start-up goes on.
  void Created();

  bool event(QEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void Load(const QString& layoutResource);
  void ApplyFormSettings();
  void BindHandlers(const Handlers& handlers);
  void FocusFirstControl();

  Handler onCreate_;
};

// Takes a drag or drop as a copy, whatever the source proposes first; one
// whose source offers no copy is refused (ignored): false.
bool TakeAsCopy(QDropEvent* event);

// The text height H of a font: the height of "0" in it.
int TextHeight(const QFont& font);

// The pixel height of a font stored as `fontHeight` (negative: without
// internal leading) for a layout made at `designResolution`, on a screen of
// `resolution` pixels per inch.
int FontPixelHeight(int fontHeight, double resolution, int designResolution);

// Scales the positions and sizes of a form laid out for a text height of
// `designHeight` to `textHeight`: edges that met still meet.
void ScaleLayout(QWidget* form, QSize& clientSize, int textHeight, int designHeight);

}  // namespace slimora::platform
