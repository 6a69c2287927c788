// What the command line asks for, read from the arguments.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/Encoding.h"
#include "core/SpaceRuns.h"

namespace slimora::cli {

// A command line that cannot be carried out; nothing has been read or written.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class Destination {
  StandardOutput,  // the one result to standard output
  OutputFile,      // -o FILE
  OutputFolder,    // --output-dir DIR
  InPlace,         // -i
};

struct Options {
  SlimmingStrength strength = SlimmingStrength::Harsh;
  std::vector<std::string> inputs;
  Destination destination = Destination::StandardOutput;
  std::string output;  // the file of -o, the folder of --output-dir
  bool backup = true;
  bool recursive = false;
  std::vector<std::string> extensions{"html", "htm", "txt"};  // lower case, without the dot
  std::optional<TextEncoding> encoding;                       // none: detected per file
  bool keepLineBreaks = false;
  bool keepHtmlSpaces = false;  // --keep-html-spaces
  unsigned jobs = 0;            // 0: one per processor
  bool fsync = false;
  bool quiet = false;
  bool detect = false;  // --detect: name each file's encoding, slim nothing
  bool help = false;
  bool version = false;
};

// Reads the arguments; UsageError for anything that does not make sense.
Options ParseOptions(int argc, char** argv);

// The text of --help.
std::string HelpText();

}  // namespace slimora::cli
