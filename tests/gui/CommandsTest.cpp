// The four buttons and dropped files, through the real dialogs and boxes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <memory>

#include "core/DocumentText.h"
#include "core/SpaceRuns.h"
#include "pane/PaneCodec.h"
#include "platform/Application.h"
#include "platform/FileNames.h"
#include "tests/Bytes.h"
#include "tests/ForeignLocks.h"
#include "tests/TempFolder.h"
#include "tests/gui/CommandsFixture.h"
#include "tests/gui/MainWindow.h"
#include "tests/gui/Modal.h"
#include "ui/Unit1.h"

namespace slimora {
namespace {

using testing::Box;
using testing::CommandsTest;
using testing::ReadFile;
using testing::WhenModal;
using testing::WriteFile;

TEST_F(CommandsTest, OpenLoadsWritesTheBackupAndShowsThePath) {
  const std::string page = folder_ / "page.html";
  WriteFile(page, "a  b\n");
  Open(page);
  EXPECT_EQ(Held(), "a  b\r\n");
  EXPECT_EQ(ReadFile(page + ".BackUP"), "a  b\r\n");
  EXPECT_EQ(form_->Caption(), "Slimora - " + page);
  EXPECT_EQ(form_->OpenDialog1->FileName(), page);
  EXPECT_EQ(form_->SaveDialog1->FileName(), page);
  EXPECT_TRUE(form_->Button2->isEnabled() && form_->Button3->isEnabled());
}

TEST_F(CommandsTest, CancellingEitherDialogChangesNothing) {
  const std::string before = Held();
  for (platform::TButton* button : {form_->Button1, form_->Button4}) {
    auto cancelled = CancelFile();
    Click(button);
    EXPECT_TRUE(*cancelled);
  }
  EXPECT_EQ(Held(), before);
  EXPECT_EQ(form_->Caption(), "Slimora");
  EXPECT_EQ(form_->OpenDialog1->FileName(), "");
  EXPECT_EQ(form_->SaveDialog1->FileName(), "");
  EXPECT_TRUE(folder_.Names().empty());
}

TEST_F(CommandsTest, OpeningAMissingFileReportsItAndChangesNothingElse) {
  const std::string missing = folder_ / "missing.html";
  const std::string before = Held();
  Box failure;
  auto confirmed = ConfirmFile(missing, [&] { AnswerBox(failure); });
  Click(form_->Button1);
  ASSERT_TRUE(*confirmed);
  EXPECT_EQ(failure.text, QString::fromStdString("ファイル " + missing + " は開けません."));
  EXPECT_EQ(failure.icon, QMessageBox::Critical);
  EXPECT_EQ(failure.title, QStringLiteral("Slimora"));
  EXPECT_EQ(Held(), before);
  EXPECT_EQ(form_->Caption(), "Slimora");
  EXPECT_EQ(form_->SaveDialog1->FileName(), "");
  EXPECT_EQ(form_->OpenDialog1->FileName(), missing) << "the next Open proposes it";
  EXPECT_TRUE(folder_.Names().empty()) << "no file, no backup was made";
}

TEST_F(CommandsTest, OpenSlimAndSaveUnderANewName) {
  const std::string page = folder_ / "page.html";
  WriteFile(page, "a  b   c\n");  // 10 bytes once loaded
  Open(page);

  Box report;
  auto shown = AnswerBox(report);
  Click(form_->Button2);  // 過酷
  ASSERT_TRUE(*shown);
  EXPECT_EQ(report.text, QStringLiteral("4Byteの減量に成功しました。"));
  EXPECT_EQ(report.icon, QMessageBox::NoIcon);
  EXPECT_EQ(report.title, QStringLiteral("Slimora"));
  EXPECT_EQ(report.buttons, QStringList{QStringLiteral("OK")});
  EXPECT_FALSE(report.strengthButtonsEnabled) << "disabled while the report is shown";
  EXPECT_EQ(report.windowTitle, "Slimora") << "the title reads Slimora before the report";
  EXPECT_TRUE(form_->Button2->isEnabled() && form_->Button3->isEnabled());
  EXPECT_EQ(form_->Caption(), "Slimora");
  // Once the window is active again, the focus is in the pane, not on the
  // button that was pressed.
  EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == form_->Memo1; }));
  EXPECT_EQ(Held(), "ab c\r\n");

  const std::string saved = folder_ / "saved.html";
  auto confirmed = ConfirmFile(saved);  // no file of that name: no question
  Click(form_->Button4);
  ASSERT_TRUE(*confirmed);
  EXPECT_EQ(ReadFile(saved), "ab c\r\n");
  EXPECT_EQ(form_->Caption(), "Slimora") << "saving changes no title";
  EXPECT_EQ(ReadFile(page), "a  b   c\n");
}

TEST_F(CommandsTest, SlimmingTheInitialTextReportsTheLimit) {
  Box report;
  auto shown = AnswerBox(report);
  Click(form_->Button3);  // 普通
  ASSERT_TRUE(*shown);
  EXPECT_EQ(report.text, QStringLiteral("このファイルはSlimoraの限度にきています！"));
  EXPECT_EQ(form_->Caption(), "Slimora");
}

TEST_F(CommandsTest, TheSaveQuestionWritesOnlyAfterYes) {
  const std::string page = folder_ / "page.html";
  WriteFile(page, "x  y\n");
  Open(page);
  ASSERT_TRUE(form_->Memo1->StoreText("edited\r\n"));

  Box question;
  auto asked = ConfirmFile(page, [&] { AnswerBox(question, QMessageBox::No); });
  Click(form_->Button4);
  ASSERT_TRUE(*asked);
  EXPECT_EQ(question.text, QStringLiteral("同名のファイルが存在します、上書きしますか？"));
  EXPECT_EQ(question.title, QStringLiteral("ファイルの保存"));
  EXPECT_EQ(question.icon, QMessageBox::NoIcon);
  EXPECT_EQ(question.buttons.size(), 2);
  EXPECT_EQ(ReadFile(page), "x  y\n") << "No writes nothing";
  EXPECT_EQ(form_->SaveDialog1->FileName(), page);

  Box yes;
  asked = ConfirmFile(page, [&] { AnswerBox(yes, QMessageBox::Yes); });
  Click(form_->Button4);
  ASSERT_TRUE(*asked);
  EXPECT_TRUE(yes.yesIsDefault);
  EXPECT_EQ(ReadFile(page), "edited\r\n");
  EXPECT_EQ(ReadFile(page + ".BackUP"), "x  y\r\n") << "the backup stays as it was";
}

// Ctrl+O and Ctrl+S are Open and 保存 pressed: the same dialogs, question
// and failure reports, from the pane (which must not take the keys) and from
// a button; the pane's text gains nothing from the keys.
TEST_F(CommandsTest, CtrlOAndCtrlSOpenAndSaveAsTheButtonsDo) {
  const std::string page = folder_ / "page.html";
  WriteFile(page, "a  b\n");
  // The form must be active again after each dialog for its shortcuts to count.
  auto press = [&](QWidget* target, Qt::Key key) {
    ASSERT_TRUE(QTest::qWaitForWindowActive(form_.get()));
    target->setFocus();
    QTest::keyClick(target, key, Qt::ControlModifier);
  };
  for (QWidget* target :
       {static_cast<QWidget*>(form_->Memo1), static_cast<QWidget*>(form_->Button2)}) {
    SCOPED_TRACE(target->objectName().toStdString());
    auto confirmed = ConfirmFile(page);
    press(target, Qt::Key_O);
    ASSERT_TRUE(*confirmed);
    EXPECT_EQ(Held(), "a  b\r\n");
    EXPECT_EQ(ReadFile(page + ".BackUP"), "a  b\r\n");
    EXPECT_EQ(form_->Caption(), "Slimora - " + page);

    // The loaded file's name is proposed and exists: the question, answered No.
    Box question;
    confirmed = ConfirmFile(page, [&] { AnswerBox(question, QMessageBox::No); });
    press(target, Qt::Key_S);
    ASSERT_TRUE(*confirmed);
    EXPECT_EQ(question.text, QStringLiteral("同名のファイルが存在します、上書きしますか？"));
    EXPECT_EQ(ReadFile(page), "a  b\n");

    const std::string saved = folder_ / ("saved-" + target->objectName().toStdString() + ".html");
    confirmed = ConfirmFile(saved);
    press(target, Qt::Key_S);
    ASSERT_TRUE(*confirmed);
    EXPECT_EQ(ReadFile(saved), "a  b\r\n");

    // A failure goes through the trap as a click's does: reported, the pane kept.
    const std::string missing = folder_ / "missing.html";
    Box failure;
    confirmed = ConfirmFile(missing, [&] { AnswerBox(failure); });
    press(target, Qt::Key_O);
    ASSERT_TRUE(*confirmed);
    EXPECT_EQ(failure.text, QString::fromStdString("ファイル " + missing + " は開けません."));
    EXPECT_EQ(Held(), "a  b\r\n");
  }
}

// Mended: once the pane holds the new file's text, the title and both
// dialogs name that file even when its backup fails, for Open and for drops;
// a save then never puts the text into the file loaded before.
TEST_F(CommandsTest, ABackupThatFailsStillNamesTheLoadedFile) {
  const std::string first = folder_ / "first.html";
  WriteFile(first, "first\n");
  Open(first);
  const std::string page = folder_ / "page.html";
  WriteFile(page, "page\n");
  std::filesystem::create_directory(page + ".BackUP");  // the backup's name is taken
  const std::string dropped = folder_ / "dropped.html";
  WriteFile(dropped, "dropped\n");
  std::filesystem::create_directory(dropped + ".BackUP");

  for (const bool drop : {false, true}) {
    SCOPED_TRACE(drop ? "dropped" : "opened");
    const std::string& name = drop ? dropped : page;
    Box failure;
    if (drop) {
      auto shown = AnswerBox(failure);
      Drop({QUrl::fromLocalFile(QString::fromStdString(name))}, form_.get());
      ASSERT_TRUE(*shown);
    } else {
      auto confirmed = ConfirmFile(name, [&] { AnswerBox(failure); });
      Click(form_->Button1);
      ASSERT_TRUE(*confirmed);
    }
    EXPECT_EQ(failure.text,
              QString::fromStdString("ファイル " + name + ".BackUP を作成できません."));
    EXPECT_EQ(Held(), drop ? "dropped\r\n" : "page\r\n");
    EXPECT_EQ(form_->Caption(), "Slimora - " + name);
    EXPECT_EQ(form_->OpenDialog1->FileName(), name);
    EXPECT_EQ(form_->SaveDialog1->FileName(), name);
  }

  // Save, then Yes: the dropped file gets its own text back, the first file
  // stays as it was.
  QString proposed;
  Box question;
  auto saved = WhenModal<QFileDialog>([&](QFileDialog* dialog) {
    proposed = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text();
    AnswerBox(question, QMessageBox::Yes);
    QMetaObject::invokeMethod(dialog, "accept", Qt::DirectConnection);
  });
  Click(form_->Button4);
  ASSERT_TRUE(*saved);
  EXPECT_EQ(proposed, QStringLiteral("dropped.html"));
  EXPECT_EQ(ReadFile(first), "first\n");
  EXPECT_EQ(ReadFile(dropped), "dropped\r\n");
}

// Mended: a load starts a new document. Ctrl+Z after typing into the second
// file went on into the first file's texts while the title still named the
// second, and 保存 then wrote the first file's bytes over the second. Also
// when the second file holds just what the pane held already.
TEST_F(CommandsTest, UndoNeverGoesBackPastALoad) {
  struct Row {
    const char* why;
    std::string second;
  };
  const Row rows[] = {
      {"another text", "second page\r\n"},
      {"the text the pane held", "firstpage\r\nina\r\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    const std::string first = folder_ / "first.html", second = folder_ / "second.html";
    WriteFile(first, "first  page\r\n");
    WriteFile(second, row.second);
    // The first file with a typed line and a slimming, each a step to undo.
    Drop({QUrl::fromLocalFile(QString::fromStdString(first))}, form_.get());
    form_->Memo1->setFocus();
    form_->Memo1->moveCursor(QTextCursor::End);
    QTest::keyClicks(form_->Memo1, "in  a");
    QTest::keyClick(form_->Memo1, Qt::Key_Return);
    Box report;
    auto shown = AnswerBox(report);
    Click(form_->Button2);
    ASSERT_TRUE(*shown);
    ASSERT_EQ(Held(), "firstpage\r\nina\r\n");

    Open(second);
    const std::string typed = row.second + "typed";
    form_->Memo1->setFocus();
    form_->Memo1->moveCursor(QTextCursor::End);
    QTest::keyClicks(form_->Memo1, "typed");
    ASSERT_EQ(Held(), typed);
    for (int press = 0; press < 8; ++press) {
      QTest::keyClick(form_->Memo1, Qt::Key_Z, Qt::ControlModifier);
      EXPECT_EQ(Held(), row.second) << "after Ctrl+Z " << press + 1;
      EXPECT_EQ(form_->Caption(), "Slimora - " + second);
    }
    EXPECT_FALSE(form_->Memo1->CanUndo());
    QTest::keyClick(form_->Memo1, Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(Held(), typed);

    // 保存, then Yes: the second file gets its text as typed.
    Box question;
    auto saved = WhenModal<QFileDialog>([&](QFileDialog* dialog) {
      AnswerBox(question, QMessageBox::Yes);
      QMetaObject::invokeMethod(dialog, "accept", Qt::DirectConnection);
    });
    Click(form_->Button4);
    ASSERT_TRUE(*saved);
    EXPECT_EQ(ReadFile(second), typed);
    EXPECT_EQ(ReadFile(first), "first  page\r\n");
  }
}

// Mended: a slimming that fails gives back the title and both buttons.
TEST_F(CommandsTest, AFailedSlimmingLeavesTheWindowWorking) {
  const std::string page = folder_ / "page.html";
  WriteFile(page, std::string(100, 'x') + "  \n");
  Open(page);
  form_->Memo1->SetCapacity(10);  // the slimmed text no longer fits
  const std::string before = Held();

  Box failure;
  auto shown = AnswerBox(failure);
  Click(form_->Button2);
  ASSERT_TRUE(*shown);
  EXPECT_EQ(failure.text, QStringLiteral("文字列の大きさが メモ の制限を越えました."));
  EXPECT_EQ(failure.icon, QMessageBox::Critical);
  EXPECT_TRUE(form_->Button2->isEnabled() && form_->Button3->isEnabled());
  EXPECT_EQ(form_->Caption(), "Slimora - " + page);
  EXPECT_EQ(Held(), before);
}

TEST_F(CommandsTest, FileDialogsShowTheStoredTypesAndKeepTheChoice) {
  QStringList shown;
  int selected = -1;
  auto chosen = WhenModal<QFileDialog>([&](QFileDialog* dialog) {
    auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    for (int i = 0; i < types->count(); ++i) shown.append(types->itemText(i));
    selected = types->currentIndex();
    dialog->selectNameFilter(dialog->nameFilters().at(2));  // ALL
    testing::ChooseFile(dialog, QStringLiteral("x.txt"));
  });
  ASSERT_TRUE(form_->OpenDialog1->Execute());
  ASSERT_TRUE(*chosen);
  EXPECT_EQ(shown, (QStringList{u"HTMLファイル（*.html,*.htm）"_qs, u"Textファイル（*.txt）"_qs,
                                u"ALL（*.*）"_qs, u"BackUPFile"_qs}));
  EXPECT_EQ(selected, 0);
  EXPECT_EQ(form_->OpenDialog1->FilterIndex(), 3);

  // The next opening selects the type kept; a typed name without an
  // extension gets the default one.
  auto again = WhenModal<QFileDialog>([&](QFileDialog* dialog) {
    selected = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"))->currentIndex();
    dialog->reject();
  });
  EXPECT_FALSE(form_->OpenDialog1->Execute());
  ASSERT_TRUE(*again);
  EXPECT_EQ(selected, 2);
  EXPECT_EQ(form_->OpenDialog1->FilterIndex(), 3);

  const std::string typed = folder_ / "newpage";
  auto saved = ConfirmFile(typed);
  ASSERT_TRUE(form_->SaveDialog1->Execute());
  ASSERT_TRUE(*saved);
  EXPECT_EQ(form_->SaveDialog1->FileName(), typed + ".html");
}

TEST_F(CommandsTest, DialogsProposeTheLoadedFile) {
  const std::string page = folder_ / "page.html";
  WriteFile(page, "page\n");
  Open(page);
  QString folder, name;
  auto proposed = WhenModal<QFileDialog>([&](QFileDialog* dialog) {
    folder = dialog->directory().absolutePath();
    name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text();
    dialog->reject();
  });
  Click(form_->Button4);
  ASSERT_TRUE(*proposed);
  EXPECT_EQ(folder.toStdString(), folder_.path());
  EXPECT_EQ(name, QStringLiteral("page.html"));
}

TEST_F(CommandsTest, DroppedFilesLoadTheFirstOne) {
  const std::string first = folder_ / "first.html";
  const std::string second = folder_ / "second.html";
  WriteFile(first, "first  \n");
  WriteFile(second, "second\n");
  form_->OpenDialog1->SetFilterIndex(2);
  Drop({QUrl::fromLocalFile(QString::fromStdString(first)),
        QUrl::fromLocalFile(QString::fromStdString(second)),
        QUrl::fromLocalFile(QString::fromStdString(folder_ / "third.html"))},
       form_.get());
  EXPECT_EQ(Held(), "first  \r\n");
  EXPECT_EQ(ReadFile(first + ".BackUP"), "first  \r\n");
  EXPECT_FALSE(std::filesystem::exists(second + ".BackUP"));
  EXPECT_EQ(form_->Caption(), "Slimora - " + first);
  EXPECT_EQ(form_->OpenDialog1->FileName(), first);
  EXPECT_EQ(form_->SaveDialog1->FileName(), first);
  EXPECT_EQ(form_->OpenDialog1->FilterIndex(), 2) << "a drop leaves the file types alone";

  // Onto the pane, and with a path far longer than 255 bytes.
  std::string deep = folder_.path();
  for (int level = 0; level < 7; ++level) deep += "/" + std::string(60, 'd');
  std::filesystem::create_directories(deep);
  const std::string far = deep + "/page.html";
  WriteFile(far, "far\n");
  ASSERT_GT(far.size(), 400u);
  Drop({QUrl::fromLocalFile(QString::fromStdString(far))}, form_->Memo1->viewport());
  EXPECT_EQ(Held(), "far\r\n");
  EXPECT_EQ(form_->Caption(), "Slimora - " + far);
  EXPECT_TRUE(std::filesystem::exists(far + ".BackUP"));
}

// What the target said to each event of a drag that ends in a drop.
struct DragAnswers {
  bool entered = false, moved = false, dropped = false;
  Qt::DropAction action = Qt::IgnoreAction;  // the drop's
};

// A drag from outside the program offering `actions`, over `target` and
// dropped there; Shift makes the drop propose a move, as a file manager's
// default for a file on the same disk does.
DragAnswers DragFromOutside(const QMimeData& data, QWidget* target, Qt::DropActions actions) {
  const QPoint at(10, 10);
  DragAnswers answers;
  QDragEnterEvent enter(at, actions, &data, Qt::LeftButton, Qt::ShiftModifier);
  QApplication::sendEvent(target, &enter);
  answers.entered = enter.isAccepted();
  QDragMoveEvent move(at, actions, &data, Qt::LeftButton, Qt::ShiftModifier);
  QApplication::sendEvent(target, &move);
  answers.moved = move.isAccepted();
  QDropEvent drop(QPointF(at), actions, &data, Qt::LeftButton, Qt::ShiftModifier);
  if (actions & Qt::MoveAction) {
    EXPECT_EQ(drop.proposedAction(), Qt::MoveAction);
  }
  QApplication::sendEvent(target, &drop);
  answers.dropped = drop.isAccepted();
  answers.action = drop.dropAction();
  return answers;
}

// Mended: a drop is a copy, whatever the source proposes first. A proposed
// move was accepted, and a file manager that honours it moves or deletes the
// user's file. A source that offers no copy is refused, and nothing loaded.
TEST_F(CommandsTest, ADropIsACopyOrNothing) {
  const std::string page = folder_ / "page.html";
  WriteFile(page, "page  text\r\n");
  QMimeData file;
  file.setUrls({QUrl::fromLocalFile(QString::fromStdString(page))});
  struct Row {
    const char* why;
    Qt::DropActions actions;
    bool copied;
  };
  const Row rows[] = {
      {"copy, move and link", Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, true},
      {"copy and move", Qt::CopyAction | Qt::MoveAction, true},
      {"move only", Qt::MoveAction, false},
      {"link only", Qt::LinkAction, false},
      {"move and link", Qt::MoveAction | Qt::LinkAction, false},
  };
  for (const bool onPane : {false, true}) {
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(row.why) + (onPane ? " onto the pane" : " onto the window"));
      const std::string before = Held();
      const std::string caption = form_->Caption();
      const DragAnswers answers = DragFromOutside(
          file, onPane ? form_->Memo1->viewport() : static_cast<QWidget*>(form_.get()),
          row.actions);
      EXPECT_EQ(answers.entered, row.copied);
      EXPECT_EQ(answers.moved, row.copied);
      EXPECT_EQ(answers.dropped, row.copied);
      if (row.copied) {
        EXPECT_EQ(answers.action, Qt::CopyAction);
        EXPECT_EQ(Held(), "page  text\r\n");
        EXPECT_EQ(form_->Caption(), "Slimora - " + page);
      } else {
        EXPECT_EQ(Held(), before);
        EXPECT_EQ(form_->Caption(), caption);
      }
      EXPECT_EQ(ReadFile(page), "page  text\r\n");
      form_->Memo1->LoadText("none\r\n", TextEncoding::ShiftJis);
      form_->SetCaption("Slimora");
    }
  }
}

// Text dragged in from another program comes in as a copy too, and not at
// all from a source that offers no copy.
TEST_F(CommandsTest, TextFromOutsideIsDroppedAsACopy) {
  QMimeData text;
  text.setText(QStringLiteral("dropped"));
  for (const bool copyOffered : {true, false}) {
    SCOPED_TRACE(copyOffered ? "copy offered" : "move only");
    form_->Memo1->LoadText("pane\r\n", TextEncoding::ShiftJis);
    const DragAnswers answers =
        DragFromOutside(text, form_->Memo1->viewport(),
                        copyOffered ? Qt::CopyAction | Qt::MoveAction : Qt::MoveAction);
    EXPECT_EQ(answers.dropped, copyOffered);
    if (copyOffered) {
      EXPECT_EQ(answers.action, Qt::CopyAction);
      EXPECT_NE(Held().find("dropped"), std::string::npos) << Held();
    } else {
      EXPECT_EQ(Held(), "pane\r\n");
    }
  }
}

TEST(ShownTextTest, BytesThatAreNoUtf8ShowAsHex) {
  struct Row {
    const char* why;
    std::string bytes;
    QString shown;
  };
  const Row rows[] = {
      {"valid UTF-8 as it is", "ページ/a.html", u"ページ/a.html"_qs},
      {"a Shift_JIS character", "bad\x82\xA0.html", u"bad\\x82\\xA0.html"_qs},
      {"a stray continuation byte", "a\x80z", u"a\\x80z"_qs},
      {"an overlong form", "\xC0\xAF", u"\\xC0\\xAF"_qs},
      {"a surrogate", "\xED\xA0\x80", u"\\xED\\xA0\\x80"_qs},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", u"\\xF4\\x90\\x80\\x80"_qs},
      {"cut short at the end", "x\xE3\x81", u"x\\xE3\\x81"_qs},
      {"a cut sequence before a valid one", "\xE3\xE3\x81\x82", u"\\xE3あ"_qs},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    EXPECT_EQ(platform::ShownText(row.bytes), row.shown);
  }
}

// File names are bytes: a dropped name that is no valid UTF-8 (Shift_JIS
// here) is loaded by its exact bytes, handed to both dialogs as they are, and
// shown with \xNN in the title and in messages.
TEST_F(CommandsTest, ADroppedNameThatIsNoUtf8IsLoadedByItsBytes) {
  // As a file manager's text/uri-list gives it.
  auto urlOf = [](const std::string& path) {
    QMimeData list;
    list.setData(QStringLiteral("text/uri-list"),
                 "file://" + QByteArray::fromStdString(path).toPercentEncoding("/") + "\r\n");
    return list.urls().front();
  };
  const std::string name = folder_ / "bad\x82\xA0.html";
  WriteFile(name, "name in Shift_JIS\n");
  // Answers the failure expected below, or one that comes too early.
  Box failure;
  auto shown = AnswerBox(failure);
  Drop({urlOf(name)}, form_.get());
  ASSERT_FALSE(*shown) << failure.text.toStdString();
  EXPECT_EQ(Held(), "name in Shift_JIS\r\n");
  EXPECT_EQ(ReadFile(name + ".BackUP"), "name in Shift_JIS\r\n");
  EXPECT_EQ(form_->Caption(), "Slimora - " + folder_.path() + "/bad\\x82\\xA0.html");
  EXPECT_EQ(form_->OpenDialog1->FileName(), name);
  EXPECT_EQ(form_->SaveDialog1->FileName(), name);

  const std::string gone = folder_ / "gone\x82.html";
  Drop({urlOf(gone)}, form_.get());
  ASSERT_TRUE(*shown);
  EXPECT_EQ(failure.text,
            QString::fromStdString("ファイル " + folder_.path() + "/gone\\x82.html は開けません."));
  EXPECT_EQ(folder_.Names(),
            (std::set<std::string>{"bad\x82\xA0.html", "bad\x82\xA0.html.BackUP"}));
}

TEST_F(CommandsTest, DropsOfAFolderOrOfNoFile) {
  const std::string before = Held();
  Box failure;
  auto shown = AnswerBox(failure);
  Drop({QUrl::fromLocalFile(QString::fromStdString(folder_.path()))}, form_.get());
  ASSERT_TRUE(*shown);
  EXPECT_EQ(failure.text, QString::fromStdString("ファイル " + folder_.path() + " は開けません."));
  EXPECT_EQ(Held(), before);
  EXPECT_EQ(form_->Caption(), "Slimora");
  EXPECT_EQ(form_->OpenDialog1->FileName(), "");

  Drop({QUrl(QStringLiteral("https://example.org/page.html"))}, form_.get());
  EXPECT_EQ(Held(), before);
  EXPECT_EQ(form_->Caption(), "Slimora");
}

// Faults between the dialog and the file, and files too large: a clear
// message, nothing lost, the pane as it was.
TEST_F(CommandsTest, AFileThatVanishesOrIsReplacedAfterTheDialog) {
  const std::string page = folder_ / "page.html";
  WriteFile(page, "page\n");
  const std::string before = Held();
  Box failure;
  auto confirmed = ConfirmFile(page, [&] {
    std::filesystem::remove(page);
    AnswerBox(failure);
  });
  Click(form_->Button1);
  ASSERT_TRUE(*confirmed);
  EXPECT_EQ(failure.text, QString::fromStdString("ファイル " + page + " は開けません."));
  EXPECT_EQ(Held(), before);
  EXPECT_TRUE(folder_.Names().empty());

  // Replaced: what is there when the load runs is what is loaded.
  WriteFile(page, "old\n");
  WriteFile(folder_ / "new.html", "new\n");
  confirmed = ConfirmFile(page, [&] { std::filesystem::rename(folder_ / "new.html", page); });
  Click(form_->Button1);
  ASSERT_TRUE(*confirmed);
  EXPECT_EQ(Held(), "new\r\n");
  EXPECT_EQ(ReadFile(page + ".BackUP"), "new\r\n");
}

TEST_F(CommandsTest, FilesOthersHoldLockedAreNeitherLoadedNorReplaced) {
  const std::string page = folder_ / "page.html";
  WriteFile(page, "locked\n");
  {
    testing::ForeignLock writer(page, F_WRLCK);
    ASSERT_TRUE(writer.locked());
    Box failure;
    auto confirmed = ConfirmFile(page, [&] { AnswerBox(failure); });
    Click(form_->Button1);
    ASSERT_TRUE(*confirmed);
    EXPECT_EQ(failure.text, QString::fromStdString("ファイル " + page + " は開けません."));
    EXPECT_EQ(form_->Caption(), "Slimora");

    // The file exists: the question first, then the failure.
    Box question, refused;
    confirmed = ConfirmFile(
        page, [&] { AnswerBox(question, QMessageBox::Yes, [&] { AnswerBox(refused); }); });
    Click(form_->Button4);
    ASSERT_TRUE(*confirmed);
    EXPECT_EQ(refused.text, QString::fromStdString("ファイル " + page + " を作成できません."));
  }
  EXPECT_EQ(ReadFile(page), "locked\n");
  EXPECT_EQ(folder_.Names(), std::set<std::string>{"page.html"});
}

TEST_F(CommandsTest, AReadOnlyFileIsNotReplacedAlsoForRoot) {
  const std::string page = folder_ / "page.html";
  WriteFile(page, "read-only\n");
  std::filesystem::permissions(page, std::filesystem::perms::owner_read |
                                         std::filesystem::perms::group_read |
                                         std::filesystem::perms::others_read);
  Box question, refused;
  auto confirmed = ConfirmFile(
      page, [&] { AnswerBox(question, QMessageBox::Yes, [&] { AnswerBox(refused); }); });
  Click(form_->Button4);
  ASSERT_TRUE(*confirmed);
  EXPECT_EQ(refused.text, QString::fromStdString("ファイル " + page + " を作成できません."));
  EXPECT_EQ(ReadFile(page), "read-only\n");
}

TEST_F(CommandsTest, FilesTooLargeForThePaneAreRefusedAndThePaneStays) {
  const std::string before = Held();
  // Over 2 GiB (sparse): refused before anything is read.
  const std::string huge = folder_ / "huge.html";
  WriteFile(huge, "");
  ASSERT_EQ(::truncate(huge.c_str(), std::int64_t{3} << 30), 0);
  // One byte over the pane's capacity.
  const std::string large = folder_ / "large.html";
  WriteFile(large, std::string(platform::TMemo::kDefaultCapacity + 1, 'x'));
  for (const std::string& name : {huge, large}) {
    SCOPED_TRACE(name);
    Box failure;
    auto shown = AnswerBox(failure);
    Drop({QUrl::fromLocalFile(QString::fromStdString(name))}, form_.get());
    ASSERT_TRUE(*shown);
    EXPECT_EQ(failure.text, QStringLiteral("文字列の大きさが メモ の制限を越えました."));
    EXPECT_EQ(Held(), before);
    EXPECT_EQ(form_->Caption(), "Slimora");
    EXPECT_FALSE(std::filesystem::exists(name + ".BackUP"));
  }
}

}  // namespace
}  // namespace slimora
