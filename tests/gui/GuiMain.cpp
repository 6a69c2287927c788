// The GUI tests run inside one application object, on Qt's offscreen
// platform unless another is asked for.
#include <gtest/gtest.h>

#include "platform/Application.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  ::testing::InitGoogleTest(&argc, argv);
  slimora::platform::TApplication application(argc, argv);
  application.Initialize();
  application.SetTitle("Slimora");
  return RUN_ALL_TESTS();
}
