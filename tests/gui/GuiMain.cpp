// The GUI tests run inside one application object, on Qt's offscreen
// platform unless another is asked for, with Qt's settings in a folder of
// their own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/Application.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // The file dialog remembers the last folder it showed in the user's Qt
  // settings; one left in /proc or /dev by an earlier run would make every
  // dialog of these tests start there, and hang reading a device to tell its
  // file types. So each run starts from empty settings.
  std::string settings = (std::filesystem::temp_directory_path() / "slimora-qt-XXXXXX").string();
  if (::mkdtemp(settings.data()) != nullptr) qputenv("XDG_CONFIG_HOME", settings.c_str());
  ::testing::InitGoogleTest(&argc, argv);
  int status = 0;
  {
    slimora::platform::TApplication application(argc, argv);
    application.Initialize();
    application.SetTitle("Slimora");
    // As the start-up block names the maker: the settings' folder is named so.
    QCoreApplication::setOrganizationName(QStringLiteral("Slimora"));
    status = RUN_ALL_TESTS();
  }
  std::error_code ignored;
  std::filesystem::remove_all(settings, ignored);
  return status;
}
