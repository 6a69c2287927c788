// The file dialogs: Qt's own dialog always, the file types as stored, the
// extensions a typed name gets, names that Qt cannot hold as text, and
// folders whose files must not be read to be listed.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTreeView>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

#include "platform/Dialogs.h"
#include "tests/TempFolder.h"
#include "tests/gui/MainWindow.h"
#include "tests/gui/Modal.h"
#include "ui/Unit1.h"

namespace slimora {
namespace {

using testing::WhenModal;
using testing::WriteFile;

class DialogsTest : public ::testing::Test {
 protected:
  // Runs `dialog`, types `typed` into its name field (after `prepare`) and
  // confirms it; false when the dialog did not confirm.
  bool TypeAndConfirm(platform::TCommonDialog* dialog, const QString& typed,
                      std::function<void(QFileDialog*)> prepare = {}) {
    auto fired = WhenModal<QFileDialog>([&](QFileDialog* shown) {
      if (prepare) prepare(shown);
      // As typed: the name in the name field, nothing selected in the list.
      shown->selectFile(typed);
      QMetaObject::invokeMethod(shown, "accept", Qt::DirectConnection);
    });
    const bool confirmed = dialog->Execute();
    EXPECT_TRUE(*fired);
    return confirmed;
  }

  testing::TempFolder folder_;
  testing::MainWindow form_;
};

TEST(DialogRulesTest, ExtensionsOfTypedNames) {
  testing::TempFolder folder;
  WriteFile(folder / "README", "");
  const platform::FileType html{u"HTML"_qs, {u"*.htm"_qs, u"*.html"_qs}};
  const platform::FileType text{u"テキスト"_qs, {u"*.txt"_qs}};
  const platform::FileType all{u"ALL"_qs, {u"*.*"_qs}};
  EXPECT_EQ(platform::TypeExtension(html, u"html"_qs), u"html"_qs) << "the default one it lists";
  EXPECT_EQ(platform::TypeExtension(html, u"txt"_qs), u"htm"_qs) << "else its first";
  EXPECT_EQ(platform::TypeExtension(text, u"html"_qs), u"txt"_qs);
  EXPECT_EQ(platform::TypeExtension(all, u"html"_qs), QString()) << "wildcards alone";

  const QString dir = QString::fromStdString(folder.path()) + u'/';
  struct Row {
    QString typed;
    bool saving;
    const platform::FileType* type;
    QString confirmed;
    const char* why;
  };
  const Row rows[] = {
      {dir + "README", false, &all, dir + "README", "an existing name opens as typed"},
      {dir + "newpage", false, &all, dir + "newpage.html", "a missing one gets DefaultExt"},
      {dir + "old.htm", false, &html, dir + "old.htm", "a name with an extension stays"},
      {dir + "memo2", true, &text, dir + "memo2.txt", "saving: the selected type's extension"},
      {dir + "memo2", true, &html, dir + "memo2.html", "the HTML type's is DefaultExt"},
      {dir + "README", true, &html, dir + "README", "saving: an existing name as it stands"},
      {dir + "memo2.htm", true, &text, dir + "memo2.htm", "an extension typed stays"},
      {dir + "memo2", true, &all, dir + "memo2.html", "a type of wildcards: DefaultExt"},
      {u"/a.b/name"_qs, true, &text, u"/a.b/name.txt"_qs, "a dot in a folder is no extension"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(platform::ConfirmedName(row.typed, row.saving, row.type, u"html"_qs), row.confirmed)
        << row.why;
  }
}

TEST(DialogRulesTest, FoldersProposedForNamesQtCannotHold) {
  const std::pair<std::string, std::string> rows[] = {
      {"/web/bad\x82\xA0.html", "/web"},
      {"/web/\x82\xA0/dir/page.html", "/web"},  // the nearest folder Qt can hold
      {"/\xFF/page.html", "/"},
      {"/page.html", "/"},
      {"page.html", ""},
  };
  for (const auto& [name, folder] : rows) EXPECT_EQ(platform::ProposedFolder(name), folder);
}

TEST_F(DialogsTest, QtsOwnDialogListsEveryFileForAll) {
  for (const char* name : {"README", "Makefile", "page.html", "notes.txt", "page.html.BackUP"}) {
    WriteFile(folder_ / name, "");
  }
  form_->OpenDialog1->SetFileName(folder_ / "page.html");
  const std::vector<QStringList> expected = {
      {u"page.html"_qs},
      {u"notes.txt"_qs},
      {u"Makefile"_qs, u"README"_qs, u"notes.txt"_qs, u"page.html"_qs, u"page.html.BackUP"_qs},
      {u"page.html.BackUP"_qs},
  };
  std::vector<QStringList> listed(expected.size());
  bool native = true;
  auto fired = WhenModal<QFileDialog>([&](QFileDialog* dialog) {
    native = !dialog->testOption(QFileDialog::DontUseNativeDialog);
    auto* model = dialog->findChild<QFileSystemModel*>();
    const QModelIndex root = model->index(QString::fromStdString(folder_.path()));
    for (std::size_t type = 0; type < expected.size(); ++type) {
      dialog->selectNameFilter(dialog->nameFilters().at(static_cast<qsizetype>(type)));
      // The folder is read, and the list filtered, on a thread of Qt's own.
      auto list = [&] {
        listed[type].clear();
        for (int row = 0; row < model->rowCount(root); ++row) {
          listed[type].append(model->index(row, 0, root).data().toString());
        }
        listed[type].sort();
        return listed[type] == expected[type];
      };
      (void)QTest::qWaitFor(list, 2000);
    }
    dialog->reject();
  });
  EXPECT_FALSE(form_->OpenDialog1->Execute());
  ASSERT_TRUE(*fired);
  EXPECT_FALSE(native) << "a desktop's own dialog would bypass the rules";
  for (std::size_t type = 0; type < expected.size(); ++type) {
    EXPECT_EQ(listed[type], expected[type]) << "file type " << type + 1;
  }
}

TEST_F(DialogsTest, TypedNamesOpenAsTypedAndSaveWithTheSelectedType) {
  WriteFile(folder_ / "README", "");
  const QString dir = QString::fromStdString(folder_.path()) + u'/';
  ASSERT_TRUE(TypeAndConfirm(form_->OpenDialog1, dir + "README"));
  EXPECT_EQ(form_->OpenDialog1->FileName(), folder_ / "README");
  ASSERT_TRUE(TypeAndConfirm(form_->OpenDialog1, dir + "missing"));
  EXPECT_EQ(form_->OpenDialog1->FileName(), folder_ / "missing.html");

  ASSERT_TRUE(TypeAndConfirm(form_->SaveDialog1, dir + "memo2", [](QFileDialog* dialog) {
    dialog->selectNameFilter(dialog->nameFilters().at(1));  // テキスト（*.txt）
  }));
  EXPECT_EQ(form_->SaveDialog1->FileName(), folder_ / "memo2.txt");
  EXPECT_EQ(form_->SaveDialog1->FilterIndex(), 2);
  ASSERT_TRUE(TypeAndConfirm(form_->SaveDialog1, dir + "memo3", [](QFileDialog* dialog) {
    dialog->selectNameFilter(dialog->nameFilters().at(0));  // HTML（*.htm,*.html）
  }));
  EXPECT_EQ(form_->SaveDialog1->FileName(), folder_ / "memo3.html");
}

// The full path of a file in the folder shown opens that file, typed or
// pasted, also when the keys reach the name field before the window system
// has given it the keyboard focus (Qt then kept the proposed file, and each
// folder named on the way, selected with it, and took the first of them).
TEST_F(DialogsTest, FullPathsOfFilesInTheFolderShownOpenAsTyped) {
  std::filesystem::create_directory(folder_ / "sub");
  for (const char* name : {"page.html", "other.html", "sub/elsewhere.html"}) {
    WriteFile(folder_ / name, "x\n");
  }
  const QString page = QString::fromStdString(folder_ / "page.html");
  struct Row {
    const char* proposed;
    bool pasted;
    bool fieldHasFocus;
    const char* why;
  };
  const Row rows[] = {
      {"other.html", false, true, "typed, the field holding the focus"},
      {"other.html", false, false, "typed before the field has the focus"},
      {"other.html", true, false, "pasted before the field has the focus"},
      {"other.html", true, true, "pasted"},
      {"missing.html", false, false, "nothing proposed in the folder"},
      {"sub/elsewhere.html", false, false, "from another folder"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    form_->OpenDialog1->SetFileName(folder_ / row.proposed);
    bool openEnabled = false;
    auto fired = WhenModal<QFileDialog>([&](QFileDialog* shown) {
      auto* field = shown->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      if (row.fieldHasFocus) {
        field->setFocus();
        EXPECT_TRUE(QTest::qWaitFor([&] { return field->hasFocus(); }));
      } else {
        shown->findChild<QTreeView*>(QStringLiteral("treeView"))->setFocus();
      }
      field->selectAll();
      if (row.pasted) {
        QApplication::clipboard()->setText(page);
        QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
      } else {
        QTest::keyClicks(field, page);
      }
      openEnabled =
          shown->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Open)->isEnabled();
      QTest::keyClick(field, Qt::Key_Return);
      if (shown->isVisible()) shown->reject();
    });
    const bool confirmed = form_->OpenDialog1->Execute();
    ASSERT_TRUE(*fired);
    EXPECT_TRUE(openEnabled);
    EXPECT_TRUE(confirmed) << "Enter did nothing";
    EXPECT_EQ(form_->OpenDialog1->FileName(), folder_ / "page.html");
  }
}

// A loaded file without an extension is saved under its own name, after the
// question about replacing it; only a new name without one gets the selected
// type's extension. Enter in the dialog, as the user confirms it.
TEST_F(DialogsTest, SavingKeepsTheNameOfAnExistingFile) {
  ASSERT_TRUE(form_.ShowActive());
  const std::string noext = folder_ / "noext";
  WriteFile(noext, "e  f\n");
  auto opened = WhenModal<QFileDialog>(
      [&](QFileDialog* shown) { testing::ChooseFile(shown, QString::fromStdString(noext)); });
  form_->Button1Click(nullptr);
  ASSERT_TRUE(*opened);
  ASSERT_EQ(form_->SaveDialog1->FileName(), noext);

  // Confirms the save dialog with Enter after `typed` (nothing: as proposed);
  // what the name field proposed goes into `proposed`.
  auto pressEnter = [](const QString& typed, QString* proposed, int type = 0) {
    return WhenModal<QFileDialog>([=](QFileDialog* shown) {
      shown->selectNameFilter(shown->nameFilters().at(type));
      auto* field = shown->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      *proposed = field->text();
      if (!typed.isEmpty()) {
        field->selectAll();
        QTest::keyClicks(field, typed);
      }
      QTest::keyClick(field, Qt::Key_Return);
      if (shown->isVisible()) shown->reject();
    });
  };
  QString proposed, question;
  auto entered = pressEnter(QString(), &proposed);
  auto asked = WhenModal<QMessageBox>([&](QMessageBox* box) {
    question = box->text();
    QTest::mouseClick(box->button(QMessageBox::No), Qt::LeftButton);
  });
  form_->Button4Click(nullptr);
  ASSERT_TRUE(*entered);
  EXPECT_EQ(proposed, u"noext"_qs);
  EXPECT_TRUE(*asked) << "the existing file was not asked about";
  EXPECT_EQ(question, QStringLiteral("同名のファイルが存在します、上書きしますか？"));
  EXPECT_EQ(form_->SaveDialog1->FileName(), noext);
  EXPECT_FALSE(std::filesystem::exists(noext + ".html")) << "a file of another name was written";
  EXPECT_EQ(testing::ReadFile(noext), "e  f\n");

  const std::pair<int, const char*> fresh[] = {{0, "fresh.html"}, {1, "fresh.txt"}};
  for (const auto& [type, written] : fresh) {
    entered = pressEnter(u"fresh"_qs, &proposed, type);
    form_->Button4Click(nullptr);
    ASSERT_TRUE(*entered);
    EXPECT_EQ(form_->SaveDialog1->FileName(), folder_ / written);
    EXPECT_EQ(testing::ReadFile(folder_ / written), "e  f\r\n") << "written without a question";
  }
  EXPECT_FALSE(std::filesystem::exists(folder_ / "fresh"));
}

// The width a view wants for a column's contents, which QTreeView keeps to
// itself and its subclasses.
struct ColumnHint : QTreeView {
  static int Of(const QTreeView* view, int column) {
    return (view->*&ColumnHint::sizeHintForColumn)(column);
  }
};

// The detail view shows each file's size, type and date whole, in every
// locale (also run in ja_JP.UTF-8), and the dialog fits the screen with room
// left for the names. Qt's own widths, from English samples, cut them.
TEST_F(DialogsTest, DialogLayoutShowsSizeTypeAndDateWhole) {
  WriteFile(folder_ / "page.html", std::string(123456, 'x'));
  WriteFile(folder_ / "notes.txt", "x\n");
  std::filesystem::create_directory(folder_ / "sub");
  for (platform::TCommonDialog* dialog :
       {static_cast<platform::TCommonDialog*>(form_->OpenDialog1),
        static_cast<platform::TCommonDialog*>(form_->SaveDialog1)}) {
    dialog->SetFileName(folder_ / "page.html");
    dialog->SetFilterIndex(dialog == form_->OpenDialog1 ? 3 : 1);  // ALL, HTML
    auto fired = WhenModal<QFileDialog>([&](QFileDialog* shown) {
      shown->setViewMode(QFileDialog::Detail);
      auto* details = shown->findChild<QTreeView*>(QStringLiteral("treeView"));
      QHeaderView* header = details->header();
      const QModelIndex root = details->rootIndex();
      const int rows = dialog == form_->OpenDialog1 ? 3 : 2;
      auto whole = [&] {
        if (details->model()->rowCount(root) != rows) return false;
        for (int column = 1; column <= 3; ++column) {
          if (header->sectionSize(column) < ColumnHint::Of(details, column)) return false;
        }
        return true;
      };
      (void)QTest::qWaitFor(whole, 3000);
      EXPECT_EQ(details->model()->rowCount(root), rows);
      for (int column = 0; column <= 3; ++column) {
        EXPECT_GE(header->sectionSize(column), ColumnHint::Of(details, column))
            << "column " << column << " "
            << details->model()->index(0, column, root).data().toString().toStdString();
      }
      const QRect screen = shown->screen()->availableGeometry();
      EXPECT_LE(shown->width(), screen.width());
      EXPECT_LE(shown->height(), screen.height());
      EXPECT_GE(shown->width(), std::min(800, screen.width() * 8 / 10));
      EXPECT_GE(shown->height(), std::min(500, screen.height() * 8 / 10));
      shown->reject();
    });
    EXPECT_FALSE(dialog->Execute());
    EXPECT_TRUE(*fired);
  }
}

// A name whose bytes are not UTF-8 (Shift_JIS, from an archive made on
// another system) is never proposed under another name: the dialog opens on
// its folder with the name field empty, and keeps the bytes when cancelled.
TEST_F(DialogsTest, NamesQtCannotHoldAreNotProposedUnderAnotherName) {
  const std::string bad = folder_ / "bad\x82\xA0.html";
  WriteFile(bad, "bad\n");
  for (platform::TCommonDialog* dialog :
       {static_cast<platform::TCommonDialog*>(form_->OpenDialog1),
        static_cast<platform::TCommonDialog*>(form_->SaveDialog1)}) {
    dialog->SetFileName(bad);
    QString folder, name = u"unset"_qs;
    auto fired = WhenModal<QFileDialog>([&](QFileDialog* shown) {
      folder = shown->directory().absolutePath();
      name = shown->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text();
      shown->reject();
    });
    EXPECT_FALSE(dialog->Execute());
    ASSERT_TRUE(*fired);
    EXPECT_EQ(folder.toStdString(), folder_.path());
    EXPECT_EQ(name, QString());
    EXPECT_EQ(dialog->FileName(), bad);
  }
}

// Root may read /proc/kmsg, and a read of it waits for the next kernel
// message: a dialog that reads files to type them hangs there for good. The
// dialog is shown on /proc in a child process, so that a hang fails the test
// instead of holding up the run.
constexpr const char* kProcChild = "SLIMORA_PROC_DIALOG_CHILD";

TEST(ProcFolderTest, ShowingProcDoesNotHang) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root may read /proc/kmsg";
  const pid_t child = ::fork();
  if (child == 0) {
    ::setenv(kProcChild, "1", 1);
    ::execl("/proc/self/exe", "gui_tests", "--gtest_filter=ProcFolderTest.ChildShowsProc",
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ASSERT_GT(child, 0);
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  pid_t ended = 0;
  while ((ended = ::waitpid(child, &status, WNOHANG)) == 0 &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (ended == 0) {
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
    FAIL() << "the dialog hung on /proc";
  }
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the child's test failed";
}

// The child's part: /proc in the detail view, every row's icon and type
// asked for, and "/proc/" typed into the name field and completed.
TEST(ProcFolderTest, ChildShowsProc) {
  if (std::getenv(kProcChild) == nullptr) GTEST_SKIP() << "runs in the child of ShowingProc";
  platform::TOpenDialog dialog;
  dialog.SetFileName("/proc/kmsg");
  int rows = 0;
  auto fired = WhenModal<QFileDialog>([&](QFileDialog* shown) {
    shown->setViewMode(QFileDialog::Detail);
    auto* model = shown->findChild<QFileSystemModel*>();
    const QModelIndex proc = model->index(QStringLiteral("/proc"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return model->rowCount(proc) > 10; }));
    rows = model->rowCount(proc);
    for (int row = 0; row < rows; ++row) {
      for (int column = 0; column < model->columnCount(proc); ++column) {
        model->index(row, column, proc).data(Qt::DecorationRole);
        model->index(row, column, proc).data(Qt::DisplayRole);
      }
    }
    // Typed into a field without the focus, the name would be put back from
    // the list's selection and "/proc/" added to it, and nothing completed.
    auto* name = shown->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    name->setFocus();
    EXPECT_TRUE(QTest::qWaitFor([&] { return name->hasFocus(); }));
    name->clear();
    QTest::keyClicks(name, QStringLiteral("/proc/"));
    // The completer lists the folder's files, each with its icon and type.
    const QCompleter* completer = name->completer();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return completer->popup()->isVisible() && completer->completionCount() > 10; },
        10000));
    shown->reject();
  });
  EXPECT_FALSE(dialog.Execute());
  EXPECT_TRUE(*fired);
  EXPECT_GT(rows, 10);
}

}  // namespace
}  // namespace slimora
