// slimora-cli: the window's slimming for scripts, pipelines and whole sites.
// Reports go to standard error; the exit code says whether every file was done.
#include <malloc.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <deque>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "cli/Messages.h"
#include "cli/Options.h"
#include "cli/Plan.h"
#include "cli/SlimFile.h"
#include "core/Failures.h"
#include "core/FileBytes.h"
#include "core/StandardStreams.h"

namespace slimora::cli {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kDone = 0;
constexpr int kSomeFailed = 1;
constexpr int kUsage = 2;

// False when standard error does not take the text: closed, full, or the
// read-only /dev/null that stands for a closed one.
bool WriteError(std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = ::write(STDERR_FILENO, text.data(), text.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

// The same for standard output, where the lines of --detect go.
bool WriteOutput(std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = ::write(STDOUT_FILENO, text.data(), text.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

int UsageFailure(const UsageError& error) {
  WriteError("slimora-cli: " + ShownOnOneLine(error.what()) + "\n" +
             Tr("Try 'slimora-cli --help' for more information.") + "\n");
  return kUsage;
}

// A failure as command-line programs give one: the program's name, the
// text, and the system's reason where there is one.
std::string FailureLine(const std::string& text, int reason) {
  std::string line = "slimora-cli: " + ShownOnOneLine(text);
  if (reason != 0) line += " (" + ReasonText(reason) + ")";
  return line + "\n";
}

unsigned ProcessorCount() {
  cpu_set_t set;
  if (::sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return std::max(1u, std::thread::hardware_concurrency());
}

// A file's failure in the window's words, with the file's name in front
// when the text does not name it. The names in it are shown as every name is.
std::string FailureLine(const Job& job, const std::string& text, int reason) {
  return FailureLine(text.find(job.input) == std::string::npos ? job.input + ": " + text : text,
                     reason);
}

struct Outcome {
  bool finished = false;
  bool failed = false;
  SlimmingResult lengths{};
  std::string line;
  std::string detected;  // the line of --detect, for standard output
};

class Run {
 public:
  Run(const Options& options, const std::vector<Job>& jobs)
      : options_(options),
        jobs_(jobs),
        folders_(FoldersOf(jobs)),
        outcomes_(jobs.size()),
        progress_(!options.quiet && !options.detect && jobs.size() > 1 && ::isatty(STDERR_FILENO)) {
  }

  // Every file done and every report given counts as success: a report
  // that standard error did not take fails the run, even when each file was
  // slimmed, as nobody learnt of it.
  int Execute() {
    const auto start = Clock::now();
    const unsigned workers =
        std::min<std::size_t>(jobs_.size(), options_.jobs != 0 ? options_.jobs : ProcessorCount());
    heldFolders_ = HeldFolders(workers);
    // The main thread is one of the workers, so that there is always one.
    std::vector<std::thread> threads;
    if (workers > 1) threads = StartWorkers(workers - 1);
    Work();
    for (std::thread& thread : threads) thread.join();
    if (progressShown_) Write("\r\033[K");
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (!options_.quiet && !options_.detect) Write(Totals(seconds));
    return failed_ == 0 && !unsaid_ ? kDone : kSomeFailed;
  }

 private:
  // The folders each of `workers` keeps open: up to four (its inputs' and
  // its outputs' folder, and the ones before), fewer where so many threads
  // would take too many of the descriptors the process may have.
  static std::size_t HeldFolders(unsigned workers) {
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) != 0 || files.rlim_cur == RLIM_INFINITY) return 4;
    return std::clamp<rlim_t>(files.rlim_cur / (8 * rlim_t{workers}), 1, 4);
  }

  // Up to `count` threads besides the main one: a limit on processes or on
  // memory may refuse some, and the run then goes on with those it has,
  // saying so once.
  std::vector<std::thread> StartWorkers(unsigned count) {
    std::vector<std::thread> threads;
    try {
      threads.reserve(count);
      while (threads.size() < count) threads.emplace_back([this] { Work(); });
    } catch (const std::system_error&) {
      // No thread more; the next line says how many there are.
    } catch (const std::bad_alloc&) {
      // The same, for a thread's own memory that could not be had.
    }
    if (threads.size() < count) {
      Say("slimora-cli: " +
          Format(Tr("of the %s threads asked for, only %s could be started"),
                 {std::to_string(count + 1), std::to_string(threads.size() + 1)}) +
          "\n");
    }
    return threads;
  }

  // Standard error, on which a failure is remembered; under mutex_ while
  // other threads work.
  void Write(std::string_view text) {
    if (!WriteError(text)) unsaid_ = true;
  }

  // A line of the program's own among the reports, in place of the progress.
  void Say(std::string text) {
    std::lock_guard lock(mutex_);
    if (progressShown_) {
      text = "\r\033[K" + text;
      progressShown_ = false;
    }
    Write(text);
  }

  // The jobs whose outputs go to one folder, one after the other on the
  // command line (a folder's files come together from the walk), and the
  // next of them that nobody has taken yet.
  struct OutputFolder {
    std::string path;  // to be made first; empty for none
    std::once_flag made;
    std::size_t end = 0;
    std::atomic<std::size_t> next{0};
  };

  // The folder of an output that --output-dir may need to make: none for
  // standard output or for a name in the working folder or in "/".
  static std::string_view OutputFolderOf(const Job& job) {
    const std::string_view output = job.output;
    const std::size_t slash = output.rfind('/');
    return slash == std::string_view::npos || slash == 0 ? std::string_view()
                                                         : output.substr(0, slash);
  }

  static std::deque<OutputFolder> FoldersOf(const std::vector<Job>& jobs) {
    std::deque<OutputFolder> folders;
    for (std::size_t index = 0; index < jobs.size(); ++index) {
      const std::string_view path = OutputFolderOf(jobs[index]);
      if (index == 0 || path != OutputFolderOf(jobs[index - 1])) {
        OutputFolder& folder = folders.emplace_back();
        folder.path = path;
        folder.next.store(index, std::memory_order_relaxed);
      }
      folders.back().end = index + 1;
    }
    return folders;
  }

  // Each worker takes a folder nobody writes in yet and does its files,
  // while there is one, so that workers do not wait for one another's new
  // names in the same folder; then it helps with the folders others are
  // still on, the first ones first, whose reports come first. Each worker
  // walks the folders it reads and writes in once.
  void Work() {
    const KeepWalkedFolders walked(heldFolders_);
    for (;;) {
      const std::size_t folder = nextFolder_.fetch_add(1, std::memory_order_relaxed);
      if (folder >= folders_.size()) break;
      WorkIn(folders_[folder]);
    }
    for (OutputFolder& folder : folders_) WorkIn(folder);
  }

  // The folder is made by the first worker that comes to it, on the way to
  // its first file; one that cannot be made fails its files when they are
  // written.
  void WorkIn(OutputFolder& folder) {
    if (folder.next.load(std::memory_order_relaxed) >= folder.end) return;
    if (!folder.path.empty()) std::call_once(folder.made, [&] { MakeFolders(folder.path); });
    for (;;) {
      const std::size_t index = folder.next.fetch_add(1, std::memory_order_relaxed);
      if (index >= folder.end) return;
      Finish(index, Process(jobs_[index]));
    }
  }

  Outcome Process(const Job& job) const {
    Outcome outcome;
    outcome.finished = true;
    auto fail = [&](const std::string& text, int reason) {
      outcome.failed = true;
      outcome.line = FailureLine(job, text, reason);
    };
    if (job.failure) {
      fail(FailureText(*job.failure), job.failure->Reason());
      return outcome;
    }
    try {
      if (options_.detect) {
        outcome.detected = ShownOnOneLine(job.input) + ": " +
                           std::string(EncodingName(DetectFileEncoding(job))) + "\n";
        return outcome;
      }
      outcome.lengths = SlimFile(job, options_);
      if (!options_.quiet) {
        outcome.line = ShownOnOneLine(job.input) + ": " +
                       SavingsText(outcome.lengths.before, outcome.lengths.after) + "\n";
      }
    } catch (const Exception& failure) {
      fail(FailureText(failure), failure.Reason());
    } catch (const std::bad_alloc&) {
      fail(FailureText(EOutOfMemory()), 0);
    } catch (const std::exception& failure) {
      fail(failure.what(), 0);
    }
    return outcome;
  }

  // Reports come out in the order of the command line, each as soon as
  // every one before it is done.
  void Finish(std::size_t index, Outcome outcome) {
    std::lock_guard lock(mutex_);
    outcomes_[index] = std::move(outcome);
    ++completed_;
    std::string text;
    while (reported_ < outcomes_.size() && outcomes_[reported_].finished) {
      Outcome& done = outcomes_[reported_++];
      if (done.failed) {
        ++failed_;
      } else {
        ++slimmed_;
        before_ += done.lengths.before;
        after_ += done.lengths.after;
      }
      text += done.line;
      done.line = std::string();
      if (!done.detected.empty()) {
        // Standard output is the one the result goes to; a failure to
        // write it fails the run as an unsaid report does.
        if (!text.empty()) Write(text);
        text.clear();
        if (!WriteOutput(done.detected)) unsaid_ = true;
        done.detected = std::string();
      }
    }
    if (progress_) {
      const auto now = Clock::now();
      if (!text.empty() && progressShown_) text = "\r\033[K" + text;
      if (!text.empty() || now - lastProgress_ > std::chrono::milliseconds(100)) {
        text += "[" + std::to_string(completed_) + "/" + std::to_string(outcomes_.size()) + "]";
        lastProgress_ = now;
        progressShown_ = true;
      }
    }
    if (!text.empty()) Write(text);
  }

  std::string Totals(double seconds) const {
    char time[32];
    std::snprintf(time, sizeof time, "%.3f", seconds);
    std::string totals =
        Format(TrPlural("Total: %s file, ", "Total: %s files, ", slimmed_),
               {std::to_string(slimmed_)}) +
        Format(TrPlural("%s -> %s byte", "%s -> %s bytes", static_cast<unsigned long>(after_)),
               {std::to_string(before_), std::to_string(after_)});
    if (failed_ != 0) totals += Format(Tr(", %s failed"), {std::to_string(failed_)});
    return totals + Format(Tr(", %s s\n"), {time});
  }

  const Options& options_;
  const std::vector<Job>& jobs_;
  std::deque<OutputFolder> folders_;
  std::atomic<std::size_t> nextFolder_{0};
  std::size_t heldFolders_ = 1;
  std::mutex mutex_;
  std::vector<Outcome> outcomes_;
  std::size_t reported_ = 0;   // in the order of the command line
  std::size_t completed_ = 0;  // in any order
  std::size_t slimmed_ = 0;
  std::size_t failed_ = 0;
  long long before_ = 0;
  long long after_ = 0;
  const bool progress_;
  bool progressShown_ = false;
  Clock::time_point lastProgress_{};
  bool unsaid_ = false;  // a report or failure that standard error did not take
};

}  // namespace
}  // namespace slimora::cli

int main(int argc, char** argv) {
  using namespace slimora::cli;
  // Before any file is opened, which would otherwise take the number of a
  // closed standard stream and receive results or reports.
  const bool reserved = slimora::ReserveStandardStreams();
  const int reason = errno;
  // The locale's files are opened (and closed again) only once the streams
  // are reserved, so that none of them takes a standard stream's number.
  UseLocale();
  if (!reserved) {
    WriteError(FailureLine(Tr("cannot open /dev/null"), reason));
    return kSomeFailed;
  }
  // A file size limit makes a write fail, reported for its file, instead of
  // ending the program; also a write to standard output.
  slimora::FailWritesPastFileSizeLimit();
  // The buffers of one file, and the pieces of a large one, are the same
  // few sizes again and again: keep freed memory for the next instead of
  // giving it back and touching fresh pages for every file.
  ::mallopt(M_MMAP_THRESHOLD, 32 << 20);
  ::mallopt(M_TRIM_THRESHOLD, 64 << 20);

  Options options;
  std::vector<Job> jobs;
  try {
    options = ParseOptions(argc, argv);
    if (options.help) {
      const std::string help = HelpText();
      std::fwrite(help.data(), 1, help.size(), stdout);
      return std::fflush(stdout) == 0 ? kDone : kSomeFailed;
    }
    if (options.version) {
      std::printf("slimora-cli %s\n", SLIMORA_VERSION);
      return std::fflush(stdout) == 0 ? kDone : kSomeFailed;
    }
    jobs = PlanJobs(options);
  } catch (const UsageError& error) {
    return UsageFailure(error);
  }
  return Run(options, jobs).Execute();
}
