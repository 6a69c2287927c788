// What the pane's files share of the marks (pane/PaneMarks.cpp).
#pragma once

#include <QStringView>
#include <functional>

class QPlainTextEdit;
class QSyntaxHighlighter;

namespace slimora::pane {

class PaneCodec;

// Gives every mark a tinted cell wide enough for its hex, and a mark that
// shows as a character (in the encoding `codec` gives) a cell as wide as that
// character; owned by `pane`.
QSyntaxHighlighter* MakeMarkHighlighter(QPlainTextEdit* pane,
                                        std::function<const PaneCodec&()> codec);

// Whether the text holds a mark: a high surrogate of planes 15 or 16.
bool HasMarks(QStringView text);

}  // namespace slimora::pane
