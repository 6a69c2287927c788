// The start-up block: the command line, the application object, its title,
// the main window, the event loop, and the files named on the command line
// once the window is shown.
#include <cstdio>
#include <exception>
#include <string>

#include "app/CommandLine.h"
#include "app/Version.h"
#include "core/StandardStreams.h"
#include "platform/Application.h"
#include "ui/Unit1.h"

namespace {

constexpr int kUsage = 2;

// --help and --version: 1 when standard output did not take the text.
int Print(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  using slimora::app::CommandLine;
  using slimora::platform::Application;
  // Before Qt opens anything: a file that took the number of a closed
  // standard error would receive Qt's warnings, a loaded file's backup too.
  if (!slimora::ReserveStandardStreams()) return 1;
  try {
    CommandLine line = slimora::app::ReadCommandLine(argc, argv, slimora::app::WorkingFolder());
    switch (line.request) {
      case CommandLine::Request::Help:
        return Print(slimora::app::HelpText());
      case CommandLine::Request::Version:
        return Print(std::string("slimora ") + slimora::version::kProductVersion + "\n");
      case CommandLine::Request::Misuse:
        std::fprintf(stderr, "slimora: %s\n詳しくは slimora --help を見てください。\n",
                     line.misuse.c_str());
        return kUsage;
      case CommandLine::Request::Window:
        break;
    }
    int qtArgc = static_cast<int>(line.qtArguments.size()) - 1;
    slimora::platform::TApplication application(qtArgc, line.qtArguments.data());
    slimora::version::Register();
    Application->Initialize();
    Application->SetTitle("Slimora");
    Application->CreateForm(slimora::Form1);
    return Application->Run([&line] { slimora::Form1->OpenFiles(line.files); });
  } catch (const std::exception& failure) {
    // Only a layout that does not fit the program gets here, or a command
    // line too long for the memory.
    std::fprintf(stderr, "slimora: %s\n", failure.what());
    return 1;
  }
}
