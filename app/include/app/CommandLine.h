// The window program's command line, read before the application object is
// made: --help and --version need no display, and Qt must never see a file
// name, since it takes any argument that looks like one of its options (also
// after "--") and removes it from argv.
#pragma once

#include <string>
#include <vector>

namespace slimora::app {

struct CommandLine {
  enum class Request { Window, Help, Version, Misuse };
  Request request = Request::Window;
  // argv[0] and Qt's own options with their values, in their order, then a
  // null pointer: what the application object is given. The pointers are
  // argv's, which outlives the application.
  std::vector<char*> qtArguments;
  // The files named, as argv holds their bytes; a relative name is put after
  // the working folder, so that the title and the dialogs name the file as
  // they do a dropped one.
  std::vector<std::string> files;
  // With Misuse: what was wrong, one line for standard error.
  std::string misuse;
};

// Reads argv: our options -h/--help and -V/--version, Qt's options (one or
// two dashes, with their values), "--" after which every argument is a file,
// and files. An option neither ours nor Qt's, or one of Qt's without its
// value, is a misuse. `workingFolder` is empty when it is unknown: relative
// names then stay as given.
CommandLine ReadCommandLine(int argc, char** argv, const std::string& workingFolder);

// The working folder's path as bytes; empty when it cannot be had (removed).
std::string WorkingFolder();

// What --help prints.
std::string HelpText();

}  // namespace slimora::app
