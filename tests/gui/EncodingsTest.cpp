// Encodings through the window: what a drop finds, the menu's switch, and
// what typing and pasting save.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QTimer>
#include <memory>
#include <string>

#include "core/Slimming.h"
#include "pane/PaneCodec.h"
#include "tests/Bytes.h"
#include "tests/TempFolder.h"
#include "tests/gui/CommandsFixture.h"

namespace slimora {
namespace {

using testing::Box;
using testing::CommandsTest;
using testing::ReadFile;
using testing::WriteFile;

class EncodingsTest : public CommandsTest {
 protected:
  void DropFile(const std::string& path) {
    Drop({QUrl::fromLocalFile(QString::fromStdString(path))}, form_.get());
  }

  // Saves under a new name (no question) and returns the file's bytes.
  std::string SaveAs(const std::string& name) {
    const std::string path = folder_ / name;
    auto confirmed = ConfirmFile(path);
    Click(form_->Button4);
    EXPECT_TRUE(*confirmed);
    return ReadFile(path);
  }

  // Chooses `name` from the pane's real context menu, submenu "文字コード".
  void ChooseEncoding(const QString& name) {
    bool chosen = false;
    auto* timer = new QTimer(form_.get());
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, name, &chosen] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (menu == nullptr) return;
      timer->stop();
      timer->deleteLater();
      for (QAction* item : menu->actions()) {
        if (item->menu() == nullptr || item->text() != QStringLiteral("文字コード")) continue;
        for (QAction* encoding : item->menu()->actions()) {
          if (encoding->text() == name) {
            encoding->trigger();
            chosen = true;
          }
        }
      }
      menu->close();
    });
    timer->start();
    QWidget* viewport = form_->Memo1->viewport();
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(20, 20),
                            viewport->mapToGlobal(QPoint(20, 20)));
    QApplication::sendEvent(viewport, &event);
    EXPECT_TRUE(chosen) << name.toStdString();
  }

  // The names of the checked items of "文字コード" in a fresh context menu.
  QStringList CheckedEncodings() {
    const std::unique_ptr<QMenu> menu(form_->Memo1->CreateContextMenu());
    QStringList checked;
    for (QAction* item : menu->actions()) {
      if (item->menu() == nullptr || item->text() != QStringLiteral("文字コード")) continue;
      for (QAction* encoding : item->menu()->actions()) {
        if (encoding->isChecked()) checked << encoding->text();
      }
    }
    return checked;
  }

  void Commit(const QString& text) {
    QInputMethodEvent composed;
    composed.setCommitString(text);
    QApplication::sendEvent(form_->Memo1, &composed);
  }
};

const std::string kUtf8Page = "<p>日本語\n本日は晴天なり\nこんにちは\n</p>\n";

TEST_F(EncodingsTest, ADroppedUtf8FileShowsItsJapaneseAsText) {
  const std::string page = folder_ / "page.html";
  WriteFile(page, kUtf8Page);
  DropFile(page);
  EXPECT_EQ(form_->Memo1->toPlainText(), QString::fromStdString(kUtf8Page));
  const std::string loaded = "<p>日本語\r\n本日は晴天なり\r\nこんにちは\r\n</p>\r\n";
  EXPECT_EQ(Held(), loaded);
  EXPECT_EQ(ReadFile(page + ".BackUP"), loaded);
  EXPECT_EQ(CheckedEncodings(), QStringList{"UTF-8"});
  EXPECT_EQ(form_->Caption(), "Slimora - " + page);
}

// An undeclared EUC-JP page is found by its content: shown as Japanese, its
// line break after む (whose second byte a Shift_JIS reading takes for a
// lead byte) normalised.
TEST_F(EncodingsTest, ADroppedUndeclaredEucJpFileShowsItsJapanese) {
  const std::string page = folder_ / "page.html";
  WriteFile(page, "<p>\xA4\xB3\xA4\xEC\xA4\xCF\xA5\xC6\xA5\xB9\xA5\xC8\xA4\xE0\n</p>\n");
  DropFile(page);
  EXPECT_EQ(CheckedEncodings(), QStringList{QStringLiteral("EUC-JP")});
  EXPECT_EQ(form_->Memo1->toPlainText(), QStringLiteral("<p>これはテストむ\n</p>\n"));
  EXPECT_EQ(Held(), "<p>\xA4\xB3\xA4\xEC\xA4\xCF\xA5\xC6\xA5\xB9\xA5\xC8\xA4\xE0\r\n</p>\r\n");
}

TEST_F(EncodingsTest, SlimmingAUtf8PageDeletesEveryPair) {
  const std::string page = folder_ / "page.html";
  // 語 ends in 9E and 日 in A5: both would take the next space with them as
  // the second byte of a Shift_JIS character.
  WriteFile(page, "語  語    日  x\n");
  DropFile(page);
  Box report;
  auto shown = AnswerBox(report);
  Click(form_->Button2);  // 過酷
  ASSERT_TRUE(*shown);
  EXPECT_EQ(Held(), "語語日x\r\n");
  EXPECT_EQ(report.text, QStringLiteral("8Byteの減量に成功しました。"));
}

TEST_F(EncodingsTest, SwitchingEncodingsFromTheMenuKeepsTheBytes) {
  const std::string page = folder_ / "page.html";
  const std::string shiftJis = "\x93\xfa\x96\x7b\x8c\xea  \r\n";  // 日本語 in Shift_JIS
  WriteFile(page, shiftJis);
  Open(page);
  ASSERT_EQ(CheckedEncodings(), QStringList{"Shift_JIS"});
  const QString asShiftJis = form_->Memo1->toPlainText();
  EXPECT_EQ(asShiftJis, QStringLiteral("日本語  \n"));

  for (const char* name : {"UTF-8", "EUC-JP", "Shift_JIS", "EUC-JP"}) {
    SCOPED_TRACE(name);
    ChooseEncoding(QString::fromLatin1(name));
    EXPECT_EQ(CheckedEncodings(), QStringList{name});
    EXPECT_EQ(Held(), shiftJis);
    EXPECT_EQ(form_->Caption(), "Slimora - " + page);
  }
  EXPECT_NE(form_->Memo1->toPlainText(), asShiftJis);
  EXPECT_EQ(SaveAs("switched.html"), shiftJis);

  // Each switch is one undo step, and undoing it restores the checked item.
  form_->Memo1->setFocus();
  QTest::keyClick(form_->Memo1, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(CheckedEncodings(), QStringList{"Shift_JIS"});
  EXPECT_EQ(form_->Memo1->toPlainText(), asShiftJis);
  EXPECT_EQ(Held(), shiftJis);
}

// Texts the detection reads wrongly, put right from the menu.
TEST_F(EncodingsTest, TheMenuPutsAMisreadTextRight) {
  struct Row {
    const char* why;
    std::string file;
    const char* found;
    const char* chosen;
    QString shown;
  };
  const Row rows[] = {
      {"Shift_JIS that happens to be valid UTF-8", "\xC3\xA9", "UTF-8", "Shift_JIS",
       QStringLiteral("ﾃｩ")},
      {"undeclared EUC-JP too short to tell", "\xC6\xFC", "Shift_JIS", "EUC-JP",
       QStringLiteral("日")},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    const std::string page = folder_ / "page.txt";
    WriteFile(page, row.file);
    DropFile(page);
    EXPECT_EQ(CheckedEncodings(), QStringList{row.found});
    ChooseEncoding(QString::fromLatin1(row.chosen));
    EXPECT_EQ(form_->Memo1->toPlainText(), row.shown);
    EXPECT_EQ(Held(), row.file);
  }
}

// Slimming follows the encoding the pane reads the text in.
TEST_F(EncodingsTest, SlimmingUsesTheLeadBytesOfTheChosenEncoding) {
  const std::string page = folder_ / "page.html";
  // Not UTF-8 throughout (the FF), so read as Shift_JIS: there 9E is a lead
  // byte and takes the first space, so no pair is left to delete.
  WriteFile(page, "\xE8\xAA\x9E  x\xFF");
  DropFile(page);
  Box report;
  auto shown = AnswerBox(report);
  Click(form_->Button2);
  ASSERT_TRUE(*shown);
  EXPECT_EQ(Held(), "\xE8\xAA\x9E  x\xFF");
  ChooseEncoding(QStringLiteral("UTF-8"));
  shown = AnswerBox(report);
  Click(form_->Button2);
  ASSERT_TRUE(*shown);
  EXPECT_EQ(Held(), "\xE8\xAA\x9Ex\xFF");
}

TEST_F(EncodingsTest, AWaveDashTypedInShiftJisIsSavedAs8160) {
  form_->Memo1->selectAll();
  QKeyEvent typed(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QStringLiteral("〜"));
  QApplication::sendEvent(form_->Memo1, &typed);
  Commit(QStringLiteral("〜"));
  EXPECT_EQ(form_->Memo1->toPlainText(), QStringLiteral("～～"));
  EXPECT_EQ(testing::ToHex(SaveAs("wave.html")), "81 60 81 60");
}

TEST_F(EncodingsTest, AnEmojiTypedInUtf8IsSavedAsItsFourBytes) {
  const std::string page = folder_ / "page.html";
  WriteFile(page, kUtf8Page);
  DropFile(page);
  form_->Memo1->selectAll();
  Commit(QStringLiteral("😀"));
  EXPECT_EQ(testing::ToHex(SaveAs("emoji.html")), "F0 9F 98 80");
}

// An undeclared ISO-2022-JP page opened, slimmed by each button and saved:
// the window holds and saves the bytes the core gives for the file, and the
// pane shows them decoded afresh, with a mark only for what is an error.
TEST_F(EncodingsTest, AnIso2022JpPageIsSlimmedAsTheCoreSlimsItsFile) {
  const pane::PaneCodec& codec = pane::PaneCodec::For(TextEncoding::Iso2022Jp);
  // Marks of bytes that are errors in JIS X 0208 mode, and of a stray ESC.
  const auto mark = [](char32_t codePoint) { return QString::fromUcs4(&codePoint, 1); };
  const QString jisCr = mark(pane::PaneCodec::kModeMarks + 0x100 + 0x0D);
  const QString jisLf = mark(pane::PaneCodec::kModeMarks + 0x100 + 0x0A);
  const QString jisSpace = mark(pane::PaneCodec::kModeMarks + 0x100 + 0x20);
  const QString esc = mark(pane::PaneCodec::kSingleMarks + 0x1B);
  struct Row {
    const char* why;
    std::string file;
    QString harsh, normal;  // what the pane shows after each
  };
  const Row rows[] = {
      {"a deletion leaves two escape sequences side by side: the first goes",
       "<p>\x1B(J   \x1B$BF|\x1B(B  x\x1B(J  \x1B$BK\\\x1B(B\n", u"<p> 日x本\n"_qs,
       u"<p>日  x  本\n"_qs},
      {"a CR LF and spaces inside a run of pairs are no line break and no spaces",
       "<p>\x1B$BF|\r\n  K\\\x1B(B  a   b\n",
       u"<p>日"_qs + jisCr + jisLf + jisSpace + jisSpace + u"本a b\n"_qs,
       u"<p>日"_qs + jisCr + jisLf + jisSpace + jisSpace + u"本  ab\n"_qs},
      {"a stray ESC before spaces and $B: no match starts right after it",
       "\x1B$BF|\x1B(B\x1B  $B   a\n", u"日"_qs + esc + u"  $B a\n"_qs,
       u"日"_qs + esc + u"  $Ba\n"_qs},
  };
  int opened = 0;
  for (const Row& row : rows) {
    for (const auto strength : {SlimmingStrength::Harsh, SlimmingStrength::Normal}) {
      const bool harsh = strength == SlimmingStrength::Harsh;
      SCOPED_TRACE(std::string(row.why) + (harsh ? ", 過酷" : ", 普通"));
      const std::string name = "page" + std::to_string(++opened);
      const std::string page = folder_ / (name + ".html");
      WriteFile(page, row.file);
      Open(page);
      ASSERT_EQ(CheckedEncodings(), QStringList{QStringLiteral("ISO-2022-JP")});
      std::string expected = row.file;
      SlimmingOptions options;
      options.strength = strength;
      const SlimmingResult lengths = SlimBytes(expected, options);
      Box report;
      auto shown = AnswerBox(report);
      Click(harsh ? form_->Button2 : form_->Button3);
      ASSERT_TRUE(*shown);
      EXPECT_EQ(testing::ToHex(Held()), testing::ToHex(expected));
      EXPECT_EQ(report.text, QString::fromStdString(SavingsReport(lengths.before, lengths.after)));
      const QString text = form_->Memo1->toPlainText();
      EXPECT_EQ(text, codec.Decode(expected));
      EXPECT_EQ(codec.PlainText(text), harsh ? row.harsh : row.normal);
      EXPECT_EQ(testing::ToHex(SaveAs(name + "-slimmed.html")), testing::ToHex(expected));
    }
  }
}

// The wave dash an input method gives is held as the index's fullwidth
// tilde, in JIS X 0208 mode, as Shift_JIS holds it as its own.
TEST_F(EncodingsTest, AWaveDashTypedInIso2022JpIsSavedAs2141) {
  const std::string page = folder_ / "page.html";
  WriteFile(page, "\x1B$BF|\x1B(B\r\n");
  Open(page);
  form_->Memo1->selectAll();
  Commit(QStringLiteral("〜"));
  EXPECT_EQ(pane::PaneCodec::For(TextEncoding::Iso2022Jp).PlainText(form_->Memo1->toPlainText()),
            QStringLiteral("～"));
  EXPECT_EQ(testing::ToHex(SaveAs("wave.html")), "1B 24 42 21 41 1B 28 42");
}

TEST_F(EncodingsTest, APastedMarkCharacterNeverBecomesANul) {
  const std::string page = folder_ / "page.html";
  WriteFile(page, kUtf8Page);
  for (const bool utf8 : {false, true}) {
    SCOPED_TRACE(utf8 ? "UTF-8" : "Shift_JIS");
    if (utf8) DropFile(page);
    form_->Memo1->selectAll();
    const char32_t mark = pane::PaneCodec::kSingleMarks;  // stood for 00 once
    QApplication::clipboard()->setText(QString::fromUcs4(&mark, 1) + u"a"_qs);
    form_->Memo1->setFocus();
    QTest::keyClick(form_->Memo1, Qt::Key_V, Qt::ControlModifier);
    const std::string saved = SaveAs(utf8 ? "pasted-utf8.html" : "pasted.html");
    EXPECT_EQ(saved, "?a");
    EXPECT_EQ(saved.find('\0'), std::string::npos);
  }
}

}  // namespace
}  // namespace slimora
