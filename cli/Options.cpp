/*
 * Turns the command line into an Options value, or throws UsageError with a translated message at
 * the first thing found wrong. ParseOptions lets getopt_long walk the arguments and records each
 * option as it comes. Which options may go together is judged only after the walk, so their order
 * does not matter to those checks. Values with a form of their own, such as the job count, go
 * through helpers that throw on bad input. The walk runs on getopt's global variables (optind,
 * optarg, optopt), so two calls must not overlap.
 */
#include "cli/Options.h"

#include <getopt.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <iterator>

#include "cli/Messages.h"

namespace slimora::cli {
namespace {

// Long options without a short letter. The numbers start at 256, above any character getopt_long
// can return, so they cannot collide with a letter, ':' or '?' in the switch.
enum LongOnly {
  kHarsh = 256,
  kNormal,
  kNoBackup,
  kExt,
  kEncoding,
  kKeepLineBreaks,
  kKeepHtmlSpaces,
  kFsync,
  kDetect,
};

// Splits a comma list into lower-case extensions, dropping one leading dot from each and skipping
// empty entries: ".HTML,,txt" gives html and txt. A list that leaves nothing, such as "," or ".",
// is an error.
std::vector<std::string> Extensions(const std::string& list) {
  std::vector<std::string> extensions;
  std::string current;
  // Runs one step past the last character: the end counts as a comma, so the last extension is
  // stored too.
  for (std::size_t i = 0; i <= list.size(); ++i) {
    if (i == list.size() || list[i] == ',') {
      if (!current.empty() && current.front() == '.') current.erase(0, 1);
      if (!current.empty()) extensions.push_back(current);
      current.clear();
    } else {
      const char c = list[i];
      // Only ASCII letters are lowered, whatever the locale; other bytes pass unchanged.
      // HasExtension in cli/Plan.cpp lowers file names by the same rule, and the two must stay
      // alike for a match.
      current += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
  }
  if (extensions.empty()) throw UsageError(Tr("--ext needs at least one extension"));
  return extensions;
}

// Takes the whole text as one decimal number: "8x" fails because end stops at the x, an empty text
// because end never moves, and "0" or "5000" by the range.
unsigned Jobs(const char* text) {
  char* end = nullptr;
  // strtol leaves errno alone on success, so an old value would otherwise pass for an overflow.
  errno = 0;
  const long jobs = std::strtol(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || jobs < 1 || jobs > 4096) {
    throw UsageError(Format(Tr("-j needs a number from 1 to 4096: %s"), {text}));
  }
  return static_cast<unsigned>(jobs);
}

// A long option as the command line wrote it, without any "=value".
std::string LongOptionName(const std::string& argument) {
  return argument.substr(0, argument.find('='));
}

// A short option as a dash and its letter, which may have stood in a
// cluster such as -qZ.
std::string ShortOptionName(int letter) { return std::string("-") + static_cast<char>(letter); }

}  // namespace

Options ParseOptions(int argc, char** argv) {
  // With a null flag, getopt_long returns an entry's last field, so a long option and its short
  // letter share one case below. The default case also searches these values to tell known options
  // from unknown ones.
  static const option kOptions[] = {
      {"harsh", no_argument, nullptr, kHarsh},
      {"normal", no_argument, nullptr, kNormal},
      {"output", required_argument, nullptr, 'o'},
      {"output-dir", required_argument, nullptr, 'd'},
      {"in-place", no_argument, nullptr, 'i'},
      {"no-backup", no_argument, nullptr, kNoBackup},
      {"recursive", no_argument, nullptr, 'r'},
      {"ext", required_argument, nullptr, kExt},
      {"encoding", required_argument, nullptr, kEncoding},
      {"keep-line-breaks", no_argument, nullptr, kKeepLineBreaks},
      {"keep-html-spaces", no_argument, nullptr, kKeepHtmlSpaces},
      {"jobs", required_argument, nullptr, 'j'},
      {"fsync", no_argument, nullptr, kFsync},
      {"detect", no_argument, nullptr, kDetect},
      {"quiet", no_argument, nullptr, 'q'},
      {"help", no_argument, nullptr, 'h'},
      {"version", no_argument, nullptr, 'V'},
      {nullptr, 0, nullptr, 0},
  };
  Options options;
  // options.strength keeps only the last choice, so these two flags remember whether both were
  // given.
  bool harsh = false;
  bool normal = false;
  // Counts uses, not kinds: "-o a -o b" makes 2 and is refused, unlike a repeated strength.
  int destinations = 0;
  auto destination = [&](Destination chosen) {
    options.destination = chosen;
    ++destinations;
  };
  // Keeps getopt_long from printing messages of its own, since the errors are reported through
  // UsageError.
  opterr = 0;
  optind = 1;
  for (;;) {
    // The colon at the front makes a missing value come back as ':' instead of '?', which gives it
    // a message of its own.
    const int option = ::getopt_long(argc, argv, ":o:d:irj:qhV", kOptions, nullptr);
    if (option == -1) break;
    switch (option) {
      case kHarsh:
        options.strength = SlimmingStrength::Harsh;
        harsh = true;
        break;
      case kNormal:
        options.strength = SlimmingStrength::Normal;
        normal = true;
        break;
      case 'o':
        destination(Destination::OutputFile);
        options.output = optarg;
        break;
      case 'd':
        destination(Destination::OutputFolder);
        options.output = optarg;
        break;
      case 'i':
        destination(Destination::InPlace);
        break;
      case kNoBackup:
        options.backup = false;
        break;
      case 'r':
        options.recursive = true;
        break;
      case kExt:
        // Replaces the whole list, so the last --ext wins over earlier ones.
        options.extensions = Extensions(optarg);
        break;
      case kEncoding: {
        const std::string name = optarg;
        if (name == "auto") {
          // An empty encoding stands for detection, so a later "auto" undoes an earlier
          // --encoding.
          options.encoding.reset();
        } else if (const auto encoding = EncodingOfLabel(name)) {
          options.encoding = encoding;
        } else {
          throw UsageError(Format(Tr("unknown encoding: %s (one of auto, shift_jis, utf-8, euc-jp, "
                                     "iso-2022-jp, utf-16le, utf-16be)"),
                                  {name}));
        }
        break;
      }
      case kKeepLineBreaks:
        options.keepLineBreaks = true;
        break;
      case kKeepHtmlSpaces:
        options.keepHtmlSpaces = true;
        break;
      case 'j':
        options.jobs = Jobs(optarg);
        break;
      case kFsync:
        options.fsync = true;
        break;
      case kDetect:
        options.detect = true;
        break;
      case 'q':
        options.quiet = true;
        break;
      case 'h':
        options.help = true;
        break;
      case 'V':
        options.version = true;
        break;
      case ':': {
        // Only the last argument lacks a value, and getopt_long has passed it.
        const std::string last = argv[optind - 1];
        // For a cluster such as "-qo" the argument does not show which letter lacks its value, but
        // optopt does: the message names -o.
        const std::string given =
            last.starts_with("--") ? LongOptionName(last) : ShortOptionName(optopt);
        throw UsageError(Format(Tr("option %s needs a value"), {given}));
      }
      default: {
        // An unknown or ambiguous long option leaves optopt at 0, and a known
        // one given a value sets it to the option's value, which no unknown
        // short option can have; either is the argument just passed. Any
        // other optopt is an unknown letter.
        const bool known =
            optopt != 0 && std::any_of(std::begin(kOptions), std::end(kOptions),
                                       [](const ::option& entry) { return entry.val == optopt; });
        // Three examples: -Z leaves 'Z', which no entry has, so it is unknown; --quiet=1 leaves
        // 'q', so the option is known but takes no value; --foo=1 leaves 0 and is reported as
        // --foo.
        if (optopt != 0 && !known) {
          throw UsageError(Format(Tr("unknown option: %s"), {ShortOptionName(optopt)}));
        }
        const std::string given = LongOptionName(argv[optind - 1]);
        if (known) throw UsageError(Format(Tr("option %s takes no value"), {given}));
        throw UsageError(Format(Tr("unknown option: %s"), {given}));
      }
    }
  }
  // Returns before the checks below, so help and version need neither a strength nor a file. A bad
  // option anywhere in the walk has still thrown by now.
  if (options.help || options.version) return options;
  for (int i = optind; i < argc; ++i) options.inputs.emplace_back(argv[i]);

  // The same strength twice asks for one thing; only the two together
  // conflict. --detect slims nothing, so it needs none and writes nowhere.
  if (!harsh && !normal && !options.detect) {
    throw UsageError(Tr("one of --harsh and --normal is needed"));
  }
  if (harsh && normal) throw UsageError(Tr("--harsh and --normal cannot go together"));
  if (options.detect && destinations > 0) {
    throw UsageError(Tr("--detect writes no files: -o, --output-dir and -i cannot go with it"));
  }
  if (destinations > 1) throw UsageError(Tr("only one of -o, --output-dir and -i can be given"));
  if (options.inputs.empty()) throw UsageError(Tr("no file given (- for standard input)"));
  // The remaining checks concern outputs, and detection may take several inputs without a
  // destination.
  if (options.detect) return options;
  // An empty name, as from "--output=", must stop here: in a Job an empty output means standard
  // output.
  if (options.output.empty() && (options.destination == Destination::OutputFile ||
                                 options.destination == Destination::OutputFolder)) {
    throw UsageError(Tr("the output's name is empty"));
  }
  if (options.inputs.size() > 1 && (options.destination == Destination::StandardOutput ||
                                    options.destination == Destination::OutputFile)) {
    throw UsageError(Tr("several files need --output-dir or -i"));
  }
  return options;
}

// The whole text is a single gettext message, so changing any character of it loses the existing
// translations until the catalogs follow. Options, defaults and exit codes are written out by hand
// and have to be kept in step with the code.
std::string HelpText() {
  return Tr(R"(Usage: slimora-cli (--harsh | --normal) [OPTION]... FILE...
  or:  slimora-cli --detect [-r] [--ext=LIST] FILE...

Deletes runs of spaces from HTML and text files. The result is the same bytes
as the Slimora window gives (line breaks become CR LF).

Strength (exactly one):
      --harsh              harsh: delete every pair of spaces
      --normal             normal: delete every run of three spaces

Destination (without one, the one file's result goes to standard output):
  -o, --output=FILE        write the result to FILE (one input only)
  -d, --output-dir=DIR     write the results into DIR: what lies in a folder
                           given goes to the same place in DIR, a file given
                           goes to DIR/name
  -i, --in-place           replace the files, writing the backup
                           <name>.BackUP first
      --no-backup          write no backup with -i
  -                        read standard input and write to standard output

Input:
  -r, --recursive          walk folders (links to folders are not followed)
      --ext=LIST           the extensions taken in folders (default
                           html,htm,txt)
      --encoding=NAME      auto (default: detected for each file), shift_jis,
                           utf-8, euc-jp, iso-2022-jp, utf-16le, utf-16be
      --keep-line-breaks   leave the line breaks as they are
      --keep-html-spaces   keep the spaces a browser shows or a script sees:
                           in pre, listing, textarea, xmp, plaintext, script
                           and style elements, inside tags and declarations,
                           and where a deletion would make markup (after
                           `<' or `&', before a comment's end)
      --detect             slim nothing: print each file's encoding as
                           FILE: NAME (Shift_JIS, UTF-8, EUC-JP, ISO-2022-JP,
                           UTF-16LE or UTF-16BE)

Other:
  -j, --jobs=N             files done at once (default: one per processor)
      --fsync              end only once every output is on the disk
  -q, --quiet              no report for each file and no totals
  -h, --help               show this help
  -V, --version            show the version

Exit status: 0 all done, 1 some file failed or a report could not be written,
2 a wrong command line.
)");
}

}  // namespace slimora::cli
