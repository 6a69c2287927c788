// The pane holding ISO-2022-JP: escape sequences show as nothing, take no
// stop of the cursor and no key press of their own, go with the character
// they introduce, and the bytes around an edit get the ones they need.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QKeyEvent>
#include <QMimeData>
#include <QTest>
#include <QTextCursor>
#include <functional>
#include <string>

#include "core/Encoding.h"
#include "platform/Memo.h"
#include "tests/Bytes.h"

namespace slimora {
namespace {

using platform::TMemo;
using testing::Hex;
using testing::ToHex;

// 日本ab語, a line break, ｱｲx: each run of JIS X 0208 and katakana between
// its escape sequences, and the first line ending in one.
const std::string kText =
    Hex("1B2442 467C 4B5C 1B2842 6162 1B2442 386C 1B2842 0D0A 1B2849 3132 1B2842 78");

class Iso2022JpPaneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    memo_.resize(400, 120);
    memo_.setCursorWidth(0);  // no caret in the pictures
    memo_.show();
    ASSERT_TRUE(memo_.LoadText(kText, TextEncoding::Iso2022Jp));
    QApplication::processEvents();
  }

  void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(&memo_, key, modifiers);
  }
  // Typed as a keyboard or an input method gives it, a character a key.
  void Type(const QString& text) {
    for (const QChar c : text) {
      QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
      QApplication::sendEvent(&memo_, &press);
    }
  }
  int Position() const { return memo_.textCursor().position(); }
  int CaretX() const { return memo_.cursorRect().left(); }

  TMemo memo_;
};

// The first line shows as the same text held in Shift_JIS does, pixel for
// pixel: the escape code points draw nothing, not even a box.
TEST_F(Iso2022JpPaneTest, EscapesShowAsNothing) {
  TMemo same;
  same.resize(memo_.size());
  same.setCursorWidth(0);
  same.show();
  ASSERT_TRUE(same.LoadText(Hex("93FA 967B 6162 8CEA 0D0A B1B2 78"), TextEncoding::ShiftJis));
  QApplication::processEvents();
  EXPECT_EQ(memo_.viewport()->grab().toImage(), same.viewport()->grab().toImage());
}

// Right and Left step from character to character, each a step across, and
// End and Home reach the ends of the line: no escape code point is a stop.
TEST_F(Iso2022JpPaneTest, TheCursorStopsAtCharactersOnly) {
  // Across each line and back: a step across at each key, as many as the
  // line has characters.
  auto across = [&](int characters) {
    const int start = Position();
    Key(Qt::Key_End);
    const int end = Position();
    Key(Qt::Key_Home);
    ASSERT_EQ(Position(), start);
    for (int step = 0; step < characters; ++step) {
      const int x = CaretX();
      Key(Qt::Key_Right);
      ASSERT_GT(CaretX(), x) << "no step across at " << step;
    }
    EXPECT_EQ(Position(), end);
    for (int step = 0; step < characters; ++step) {
      const int x = CaretX();
      Key(Qt::Key_Left);
      ASSERT_LT(CaretX(), x) << "no step back at " << step;
    }
    EXPECT_EQ(Position(), start);
  };
  across(5);  // 日本ab語
  Key(Qt::Key_Down);
  across(3);  // ｱｲx, whose line starts with an escape too
  // A selection of one step holds one character.
  Key(Qt::Key_Right, Qt::ShiftModifier);
  EXPECT_EQ(memo_.textCursor().selectedText().size(), 1 + 2);  // ｱ and its escape
}

// Backspace and Delete take a character with its escape code point, and the
// bytes get the escape sequences the characters around need.
TEST_F(Iso2022JpPaneTest, BackspaceAndDeleteTakeACharacterWithItsEscape) {
  struct Row {
    const char* why;
    std::function<void()> keys;
    const char* bytes;
  };
  const Row rows[] = {
      {"Backspace after the first kanji", [&] { Key(Qt::Key_Right), Key(Qt::Key_Backspace); },
       "1B2442 4B5C 1B2842 6162 1B2442 386C 1B2842 0D0A 1B2849 3132 1B2842 78"},
      {"Delete before it", [&] { Key(Qt::Key_Delete); },
       "1B2442 4B5C 1B2842 6162 1B2442 386C 1B2842 0D0A 1B2849 3132 1B2842 78"},
      {"Backspace at the end of a line that ends in an escape",
       [&] { Key(Qt::Key_End), Key(Qt::Key_Backspace); },
       "1B2442 467C 4B5C 1B2842 6162 0D0A 1B2849 3132 1B2842 78"},
      {"Backspace after katakana at the start of a line",
       [&] { Key(Qt::Key_Down), Key(Qt::Key_Home), Key(Qt::Key_Right), Key(Qt::Key_Backspace); },
       "1B2442 467C 4B5C 1B2842 6162 1B2442 386C 1B2842 0D0A 1B2849 32 1B2842 78"},
      {"Backspace at the start of a line joins it to the one before",
       [&] { Key(Qt::Key_Down), Key(Qt::Key_Home), Key(Qt::Key_Backspace); },
       "1B2442 467C 4B5C 1B2842 6162 1B2442 386C 1B2849 3132 1B2842 78"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    ASSERT_TRUE(
        memo_.LoadText("", TextEncoding::Iso2022Jp));  // the text afresh, caret at its start
    ASSERT_TRUE(memo_.LoadText(kText, TextEncoding::Iso2022Jp));
    row.keys();
    EXPECT_EQ(ToHex(memo_.HeldText()), ToHex(Hex(row.bytes)));
  }
}

TEST_F(Iso2022JpPaneTest, TypedAndPastedTextGetsTheEscapesItNeeds) {
  Key(Qt::Key_Right);
  Type(u"x¥ｶ"_qs);
  Key(Qt::Key_End);
  Type(u"字"_qs);
  EXPECT_EQ(ToHex(memo_.HeldText()),
            ToHex(Hex("1B2442 467C 1B2842 78 1B284A 5C 1B2849 36 1B2442 4B5C 1B2842 6162 1B2442 "
                      "386C 3B7A 1B2842 0D0A 1B2849 3132 1B2842 78")));

  // A copy: the characters for other programs, the exact bytes for panes.
  ASSERT_TRUE(memo_.LoadText(kText, TextEncoding::Iso2022Jp));
  Key(Qt::Key_Right);
  for (int i = 0; i < 3; ++i) Key(Qt::Key_Right, Qt::ShiftModifier);
  memo_.copy();
  EXPECT_EQ(QApplication::clipboard()->text(), u"本ab"_qs);
  const QByteArray own =
      QApplication::clipboard()->mimeData()->data(QString::fromLatin1(TMemo::kBytesMimeType));
  EXPECT_EQ(ToHex(std::string(own.constData(), static_cast<std::size_t>(own.size()))),
            ToHex("ISO-2022-JP\n" + Hex("1B2442 4B5C 1B2842 6162")));
  TMemo other;
  ASSERT_TRUE(other.LoadText("x", TextEncoding::Iso2022Jp));
  QTextCursor end(other.document());
  end.movePosition(QTextCursor::End);
  other.setTextCursor(end);
  other.paste();
  EXPECT_EQ(ToHex(other.HeldText()), ToHex(Hex("78 1B2442 4B5C 1B2842 6162")));
  // Text from another program that holds escape code points: no escapes.
  QApplication::clipboard()->setText(QString::fromUcs4(U"\U000E0034a", 2));
  other.paste();
  EXPECT_EQ(ToHex(other.HeldText()), ToHex(Hex("78 1B2442 4B5C 1B2842 6162 3F 61")));
}

}  // namespace
}  // namespace slimora
