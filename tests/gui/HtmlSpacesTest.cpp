// The pane's choice "HTMLの表示に関わる空白を残す": its item, what the
// settings remember of it between windows, and the slimmings that follow it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QSettings>
#include <QTimer>
#include <filesystem>
#include <memory>
#include <string>

#include "core/Slimming.h"
#include "platform/Settings.h"
#include "tests/Bytes.h"
#include "tests/ChildProcess.h"
#include "tests/TempFolder.h"
#include "tests/gui/CommandsFixture.h"

namespace slimora {
namespace {

using testing::Box;
using testing::CommandsTest;
using testing::ReadFile;
using testing::TempFolder;
using testing::WriteFile;

const QString kItem = QStringLiteral("HTMLの表示に関わる空白を残す");
constexpr const char* kKey = "Slimming/KeepHtmlSpaces";

// The user's configuration folder of one test: Qt reads $XDG_CONFIG_HOME
// once per process, so each test points Qt's user settings at a folder of its
// own, before its window is made.
class SettingsFolder {
 public:
  SettingsFolder() { Use(folder_.path()); }
  ~SettingsFolder() { Use(QString()); }
  SettingsFolder(const SettingsFolder&) = delete;
  SettingsFolder& operator=(const SettingsFolder&) = delete;

  static void Use(const std::string& path) { Use(QString::fromStdString(path)); }
  static void Use(const QString& path) {
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       path.isEmpty() ? QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME")) : path);
  }

  const std::string& path() const { return folder_.path(); }
  // The file under the program's name, and its folder, made on demand.
  std::string File() const {
    std::filesystem::create_directory(folder_ / "Slimora");
    ::chmod((folder_ / "Slimora").c_str(), 0755);
    return folder_ / "Slimora/Slimora.conf";
  }

 private:
  TempFolder folder_;
};

// The settings folder, made before the window of CommandsTest, which reads it.
struct SettingsFirst {
  SettingsFolder settings_;
};

class HtmlSpacesTest : public SettingsFirst, public CommandsTest {
 protected:
  TForm1* form() const { return form_.get(); }

  // A new window in place of the old one, as the next run of the program
  // makes it.
  void NextRun() {
    form_.Renew();
    ASSERT_TRUE(form_.ShowActive());
  }

  // The item in a fresh context menu: whether it is there, checkable, and
  // whether it is checked.
  struct Item {
    bool found = false, checkable = false, checked = false;
  };
  Item ItemNow() const {
    const std::unique_ptr<QMenu> menu(form()->Memo1->CreateContextMenu());
    Item item;
    for (QAction* action : menu->actions()) {
      if (action->text() == kItem) item = {true, action->isCheckable(), action->isChecked()};
    }
    return item;
  }

  // Clicks the item in the pane's real context menu, opened as a right
  // click opens it.
  void ClickItem() {
    bool clicked = false;
    auto* timer = new QTimer(form());
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, &clicked] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (menu == nullptr) return;
      timer->stop();
      timer->deleteLater();
      for (QAction* action : menu->actions()) {
        if (action->text() == kItem) {
          action->trigger();
          clicked = true;
        }
      }
      menu->close();
    });
    timer->start();
    QWidget* viewport = form()->Memo1->viewport();
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(20, 20),
                            viewport->mapToGlobal(QPoint(20, 20)));
    QApplication::sendEvent(viewport, &event);
    EXPECT_TRUE(clicked);
  }
};

TEST_F(HtmlSpacesTest, TheItemIsOffAtFirstAndEachClickIsRememberedForTheNextRun) {
  Item item = ItemNow();
  ASSERT_TRUE(item.found);
  EXPECT_TRUE(item.checkable);
  EXPECT_FALSE(item.checked);
  EXPECT_FALSE(form()->Memo1->KeepsHtmlSpaces());
  // Looking at the menu stores nothing.
  EXPECT_FALSE(std::filesystem::exists(settings_.path() + "/Slimora"));

  ClickItem();
  EXPECT_TRUE(ItemNow().checked);
  EXPECT_TRUE(form()->Memo1->KeepsHtmlSpaces());
  // Under the program's name in the configuration folder, at once.
  EXPECT_NE(ReadFile(settings_.File()).find("KeepHtmlSpaces=true"), std::string::npos);

  NextRun();
  EXPECT_TRUE(ItemNow().checked);
  EXPECT_TRUE(form()->Memo1->KeepsHtmlSpaces());

  ClickItem();
  EXPECT_FALSE(ItemNow().checked);
  NextRun();
  EXPECT_FALSE(ItemNow().checked);
  EXPECT_FALSE(form()->Memo1->KeepsHtmlSpaces());
}

// What a file holds decides the next window's item; all but a readable
// "true" means off, and a click on the item works whatever the file.
TEST_F(HtmlSpacesTest, ASettingsFileThatSaysNothingClearMeansOff) {
  struct Row {
    const char* why;
    std::string bytes;
    bool on;
  };
  const Row rows[] = {
      {"the choice stored", "[Slimming]\nKeepHtmlSpaces=true\n", true},
      {"stored off", "[Slimming]\nKeepHtmlSpaces=false\n", false},
      {"another text, which Qt would take for true", "[Slimming]\nKeepHtmlSpaces=banana\n", false},
      {"a number", "[Slimming]\nKeepHtmlSpaces=1\n", false},
      {"a group Qt cannot parse, before the value", "[Slimming\nKeepHtmlSpaces=true\n", false},
      {"bytes of no text", std::string("\0\xFF\xFE[[=\n\x81\n", 9), false},
      {"empty", "", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    const std::string file = settings_.File();
    WriteFile(file, row.bytes);
    NextRun();
    EXPECT_EQ(ItemNow().checked, row.on);
    EXPECT_EQ(form()->Memo1->KeepsHtmlSpaces(), row.on);
    ClickItem();
    EXPECT_EQ(form()->Memo1->KeepsHtmlSpaces(), !row.on);
    std::filesystem::remove(file);
  }
}

// A configuration folder that is a file: nothing can be read or stored, and
// the item still works for this run.
TEST_F(HtmlSpacesTest, NoSettingsFolderMeansOffAndTheClickHoldsForThisRun) {
  const std::string notAFolder = settings_.path() + "/file";
  WriteFile(notAFolder, "[Slimming]\nKeepHtmlSpaces=true\n");
  SettingsFolder::Use(notAFolder);
  NextRun();
  EXPECT_FALSE(ItemNow().checked);
  ClickItem();
  EXPECT_TRUE(ItemNow().checked);
  EXPECT_TRUE(form()->Memo1->KeepsHtmlSpaces());
  EXPECT_EQ(ReadFile(notAFolder), "[Slimming]\nKeepHtmlSpaces=true\n");
  NextRun();
  EXPECT_FALSE(ItemNow().checked);
}

// A file its user may not read (as root only in a child that is not root)
// means off, and a click leaves it as it is.
TEST(HtmlSpacesSettingsTest, AnUnreadableFileMeansOffAndIsNotReplaced) {
  const SettingsFolder settings;
  const std::string file = settings.File();
  const std::string stored = "[Slimming]\nKeepHtmlSpaces=true\n";
  WriteFile(file, stored);
  ::chmod(file.c_str(), 0);
  const int status = testing::InChild(
      [] {
        platform::TSettings reading;
        if (reading.ReadBool(kKey)) return 1;
        platform::TSettings writing;
        return writing.WriteBool(kKey, false) ? 2 : 0;
      },
      /*unprivileged=*/true);
  EXPECT_EQ(status, 0);
  ::chmod(file.c_str(), 0644);
  EXPECT_EQ(ReadFile(file), stored);
}

// The slimmings follow the item: the window holds what the core gives for
// the file with the same choice, as the command line writes it, and reports
// the same savings. With the choice on, the pre, the script, the attribute's
// value and the run after "<" keep their spaces once the core keeps them.
TEST_F(HtmlSpacesTest, TheSlimmingsFollowTheItemAsTheCoreSlimsTheFile) {
  const std::string page =
      "<p>a  b   c</p>\r\n<pre>x  =   1</pre>\r\n<input value=\"a  b\">\r\n"
      "<script>s = \"  </pre>  \";</script>\r\n<  b\r\n";
  const std::string path = folder_ / "page.html";
  WriteFile(path, page);
  for (const bool keep : {false, true}) {
    if (form()->Memo1->KeepsHtmlSpaces() != keep) ClickItem();
    ASSERT_EQ(form()->Memo1->KeepsHtmlSpaces(), keep);
    for (const auto strength : {SlimmingStrength::Harsh, SlimmingStrength::Normal}) {
      const bool harsh = strength == SlimmingStrength::Harsh;
      SCOPED_TRACE(std::string(keep ? "kept" : "plain") + (harsh ? ", 過酷" : ", 普通"));
      std::string expected = page;
      SlimmingOptions options;
      options.strength = strength;
      options.keepHtmlSpaces = keep;
      const SlimmingResult lengths = SlimBytes(expected, options);
      Open(path);
      Box report;
      auto shown = AnswerBox(report);
      Click(harsh ? form()->Button2 : form()->Button3);
      ASSERT_TRUE(*shown);
      EXPECT_EQ(testing::ToHex(Held()), testing::ToHex(expected));
      EXPECT_EQ(report.text, QString::fromStdString(SavingsReport(lengths.before, lengths.after)));
    }
  }
}

}  // namespace
}  // namespace slimora
