// What the pane's files share of the marks (pane/PaneMarks.cpp).
#pragma once

#include <QStringView>

class QPlainTextEdit;
class QSyntaxHighlighter;

namespace slimora::pane {

// Gives every mark a tinted cell wide enough for its hex; owned by `pane`.
QSyntaxHighlighter* MakeMarkHighlighter(QPlainTextEdit* pane);

// Whether the text holds a mark: a high surrogate of planes 15 or 16.
bool HasMarks(QStringView text);

}  // namespace slimora::pane
