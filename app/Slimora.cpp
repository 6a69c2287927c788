// The start-up block: the application object, its title, the main window,
// the event loop. The command line is not read.
#include <cstdio>
#include <exception>

#include "app/Version.h"
#include "core/StandardStreams.h"
#include "platform/Application.h"
#include "ui/Unit1.h"

int main(int argc, char** argv) {
  using slimora::platform::Application;
  // Before Qt opens anything: a file that took the number of a closed
  // standard error would receive Qt's warnings, a loaded file's backup too.
  if (!slimora::ReserveStandardStreams()) return 1;
  try {
    slimora::platform::TApplication application(argc, argv);
    slimora::version::Register();
    Application->Initialize();
    Application->SetTitle("Slimora");
    Application->CreateForm(slimora::Form1);
    return Application->Run();
  } catch (const std::exception& failure) {
    // Only a layout that does not fit the program gets here.
    std::fprintf(stderr, "slimora: %s\n", failure.what());
    return 1;
  }
}
