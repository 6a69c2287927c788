// The context menu with its choice of encoding and the slimming's choice,
// and what the pane takes of a drag or drop.
#include <QActionGroup>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <memory>

#include "pane/Pane.h"

namespace slimora::pane {

QMenu* Pane::CreateContextMenu() {
  QMenu* menu = createStandardContextMenu();
  FitHistoryActions(menu);
  menu->addSeparator();
  QMenu* encodings = menu->addMenu(QStringLiteral("文字コード"));
  auto* group = new QActionGroup(encodings);
  for (const TextEncoding encoding : kTextEncodings) {
    const std::string_view name = EncodingName(encoding);
    QAction* action =
        encodings->addAction(QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size())));
    action->setCheckable(true);
    action->setChecked(encoding == encoding_);
    group->addAction(action);
    connect(action, &QAction::triggered, this, [this, encoding] { SwitchEncoding(encoding); });
  }
  QAction* keep = menu->addAction(QStringLiteral("HTMLの表示に関わる空白を残す"));
  keep->setCheckable(true);
  keep->setChecked(keepHtmlSpaces_);
  connect(keep, &QAction::toggled, this, [this](bool on) {
    keepHtmlSpaces_ = on;
    Q_EMIT KeepHtmlSpacesToggled(on);
  });
  return menu;
}

void Pane::contextMenuEvent(QContextMenuEvent* event) {
  const std::unique_ptr<QMenu> menu(CreateContextMenu());
  menu->exec(event->globalPos());
}

bool Pane::TakesDrop(QDropEvent* event) const {
  // Files go on to the window. Text from another program comes in as a copy,
  // as files do, so that it is not taken away there; the pane's own text
  // moves within it as Qt edits it.
  const bool outside = event->source() != this && event->source() != viewport();
  if (event->mimeData()->hasUrls() || (outside && !(event->possibleActions() & Qt::CopyAction))) {
    event->ignore();
    return false;
  }
  return true;
}

void Pane::CopyFromOutside(QDropEvent* event) const {
  const bool outside = event->source() != this && event->source() != viewport();
  if (outside && event->isAccepted()) event->setDropAction(Qt::CopyAction);
}

void Pane::dragEnterEvent(QDragEnterEvent* event) {
  if (!TakesDrop(event)) return;
  QPlainTextEdit::dragEnterEvent(event);
  CopyFromOutside(event);
}

void Pane::dragMoveEvent(QDragMoveEvent* event) {
  if (!TakesDrop(event)) return;
  QPlainTextEdit::dragMoveEvent(event);
  CopyFromOutside(event);
}

void Pane::dropEvent(QDropEvent* event) {
  if (!TakesDrop(event)) return;
  QPlainTextEdit::dropEvent(event);
  CopyFromOutside(event);
}

}  // namespace slimora::pane
