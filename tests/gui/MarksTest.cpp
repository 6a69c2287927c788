// How the pane draws its marks, and its editing keys.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QTest>
#include <QTextCursor>
#include <algorithm>
#include <cstdlib>

#include "platform/Fonts.h"
#include "platform/Memo.h"
#include "tests/Bytes.h"

namespace slimora {
namespace {

using platform::TMemo;
using testing::Hex;

bool Near(QColor a, QColor b, int distance) {
  return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
             std::abs(a.blue() - b.blue()) <=
         distance;
}

// What a mark's cell shows: how many rows of pixels its digits cover, and
// whether a pixel of `foreign` colour shows in it.
struct Cell {
  int inkRows = 0;
  bool foreign = false;
};

Cell Look(const QImage& image, const QRect& cell, QColor background, QColor foreign) {
  Cell look;
  for (int y = cell.top(); y <= cell.bottom(); ++y) {
    bool ink = false;
    for (int x = cell.left(); x <= cell.right(); ++x) {
      const QColor pixel = image.pixelColor(x, y);
      ink = ink || !Near(pixel, background, 90);
      look.foreign = look.foreign || Near(pixel, foreign, 60);
    }
    look.inkRows += ink ? 1 : 0;
  }
  return look;
}

class MarksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QFont font(platform::InstalledFamily(QString::fromLatin1(platform::kStandInFamily)));
    font.setPixelSize(12);  // the form's font
    memo_.setFont(font);
    memo_.resize(240, 80);
    memo_.show();
    ASSERT_TRUE(memo_.StoreText(Hex("61 82 20 62").c_str()));  // a, the mark 8220, b
    QApplication::processEvents();
  }

  // The mark's cell in the viewport, inside its edges.
  QRect MarkCell() {
    QTextCursor at(memo_.document());
    at.setPosition(1);
    const QRect before = memo_.cursorRect(at);
    at.setPosition(3);
    const QRect after = memo_.cursorRect(at);
    return QRect(QPoint(before.left() + 2, before.top()),
                 QPoint(after.left() - 2, before.bottom()));
  }

  QImage Drawn() { return memo_.viewport()->grab().toImage(); }

  TMemo memo_;
};

TEST_F(MarksTest, HexDigitsAreDrawnAtTheTextsSize) {
  const QColor tint(255, 214, 153);
  const Cell cell = Look(Drawn(), MarkCell(), tint, Qt::white);
  // Digits at 12 pixels stand about 9 rows tall; at 8 pixels, 6.
  EXPECT_GE(cell.inkRows, 8);
  EXPECT_LE(cell.inkRows, 12);
}

TEST_F(MarksTest, ASelectedMarkStaysReadable) {
  QTextCursor selection(memo_.document());
  selection.setPosition(1);
  selection.setPosition(3, QTextCursor::KeepAnchor);
  memo_.setTextCursor(selection);
  QApplication::processEvents();
  const QPalette::ColorGroup group = memo_.hasFocus() ? QPalette::Active : QPalette::Inactive;
  const QColor highlight = memo_.palette().color(group, QPalette::Highlight);
  // The hex in the selection's text colour on its background: no digits in
  // the mark's own colour, no box of the missing glyph over them.
  const Cell cell = Look(Drawn(), MarkCell(), highlight, QColor(120, 40, 0));
  EXPECT_FALSE(cell.foreign) << "digits drawn in the unselected colour";
  EXPECT_GE(cell.inkRows, 8);
  EXPECT_LE(cell.inkRows, 12) << "more than the digits: the box of a missing glyph";
}

TEST(EditingKeysTest, CtrlYRedoesAsCtrlShiftZDoes) {
  TMemo memo;
  memo.show();
  ASSERT_TRUE(memo.StoreText("x"));
  QTest::keyClicks(&memo, QStringLiteral("ab"));
  const std::string typed = memo.HeldText();
  for (const QKeyCombination redo :
       {QKeyCombination(Qt::ControlModifier, Qt::Key_Y),
        QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_Z)}) {
    QTest::keyClick(&memo, Qt::Key_Z, Qt::ControlModifier);
    ASSERT_NE(memo.HeldText(), typed);
    QTest::keyClick(&memo, redo.key(), redo.keyboardModifiers());
    EXPECT_EQ(memo.HeldText(), typed);
  }
}

}  // namespace
}  // namespace slimora
