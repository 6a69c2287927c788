/*
 * Turns parsed Options into the list of jobs, and throws UsageError where two jobs would write one
 * file or an output would fall on an input it must not replace. Plan takes the inputs in order,
 * with AddFile naming outputs and Walk descending into folders; CheckClashes then judges the
 * complete list. Files are compared both by normalized name and by device and inode, because an
 * output may not exist yet and an existing file may have several names. Planning only looks at the
 * file system and writes nothing.
 */
#include "cli/Plan.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <map>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "cli/Messages.h"
#include "core/DocumentText.h"
#include "core/Failures.h"
#include "core/FileBytes.h"

namespace slimora::cli {
namespace {

using FileId = std::pair<dev_t, ino_t>;

// Follows links, so a link to a folder counts as one. A path that cannot be looked at gives false,
// and Plan then takes it as a file.
bool IsFolder(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Looks only at what follows the last dot, so "a.tar.gz" has the extension gz. The list must
// already be in lower case, as --ext makes it.
bool HasExtension(const std::string& name, const std::vector<std::string>& extensions) {
  const auto dot = name.rfind('.');
  if (dot == std::string::npos) return false;
  std::string extension = name.substr(dot + 1);
  for (char& c : extension) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return std::find(extensions.begin(), extensions.end(), extension) != extensions.end();
}

// An empty folder gives the bare name, which lets Walk start with an empty relative path.
std::string Join(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// Trailing slashes go first, as "a/b/" would otherwise have an empty name. Since the folder is
// dropped, a/x.txt and b/x.txt both become x.txt; with --output-dir CheckClashes refuses the pair.
std::string BaseName(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Good for one Plan call, which moves the job list out. It holds the options by reference, so they
// must outlive it, and its caches assume that the working folder and the folders on disk stay as
// they are meanwhile.
class Planner {
 public:
  explicit Planner(const Options& options) : options_(options) {
    struct stat info {};
    // An output folder that does not exist yet leaves outputFolder_ empty, and Walk then has
    // nothing to skip.
    if (options.destination == Destination::OutputFolder &&
        ::stat(options.output.c_str(), &info) == 0) {
      outputFolder_ = FileId(info.st_dev, info.st_ino);
    }
  }

  std::vector<Job> Plan() {
    for (const std::string& input : options_.inputs) {
      if (input == "-") {
        Job job;
        job.input = input;
        job.standardInput = true;
        // Under --output-dir or -i the output stays empty, so standard input still goes to
        // standard output.
        if (options_.destination == Destination::OutputFile) job.output = OutputFile();
        jobs_.push_back(std::move(job));
      } else if (IsFolder(input)) {
        if (!options_.recursive) {
          throw UsageError(Format(Tr("%s is a folder (-r takes the files in it)"), {input}));
        }
        if (options_.destination != Destination::OutputFolder &&
            options_.destination != Destination::InPlace && !options_.detect) {
          throw UsageError(Format(Tr("folder %s needs --output-dir or -i"), {input}));
        }
        // The empty start keeps the given folder's own name out of the outputs: site/a/x.html goes
        // to out/a/x.html, not out/site/a/x.html.
        Walk(input, "");
      } else {
        AddFile(input, BaseName(input));
      }
    }
    // Detection writes no file, and every line of it goes to standard output.
    if (options_.detect) return std::move(jobs_);
    if ((options_.destination == Destination::StandardOutput ||
         options_.destination == Destination::OutputFile) &&
        jobs_.size() > 1) {
      throw UsageError(Tr("several files need --output-dir or -i"));
    }
    // Needs the finished list, since an early job's output may fall on a later input.
    CheckClashes();
    return std::move(jobs_);
  }

 private:
  // "-o -" writes to standard output.
  std::string OutputFile() const { return options_.output == "-" ? "" : options_.output; }

  // `relative` is the file's place under the folder given on the command line.
  void AddFile(const std::string& path, const std::string& relative) {
    Job job;
    job.input = path;
    switch (options_.destination) {
      case Destination::StandardOutput:
        break;
      case Destination::OutputFile:
        job.output = OutputFile();
        break;
      case Destination::OutputFolder:
        job.output = Join(options_.output, relative);
        break;
      case Destination::InPlace:
        job.output = path;
        break;
    }
    jobs_.push_back(std::move(job));
  }

  // Adds a folder's own files first, then goes down into its subfolders, each group sorted by
  // bytes, so the order of jobs does not depend on what readdir returns.
  void Walk(const std::string& folder, const std::string& relative) {
    DIR* directory = ::opendir(folder.c_str());
    if (directory == nullptr) {
      // An unreadable folder becomes a job carrying the failure, so the other inputs are still
      // planned. CheckClashes passes over such a job.
      Job job;
      job.failure = EFOpenError(folder);  // with errno as opendir left it
      job.input = folder;
      jobs_.push_back(std::move(job));
      return;
    }
    std::vector<std::string> files, folders;
    while (const dirent* entry = ::readdir(directory)) {
      const std::string name = entry->d_name;
      if (name == "." || name == "..") continue;
      const std::string path = Join(folder, name);
      bool isFolder = entry->d_type == DT_DIR;
      bool isLink = entry->d_type == DT_LNK;
      // Some file systems do not report the type. lstat is used because stat would follow a link
      // and hide that it is one.
      if (entry->d_type == DT_UNKNOWN) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) == 0) {
          isFolder = S_ISDIR(info.st_mode);
          isLink = S_ISLNK(info.st_mode);
        }
      }
      // Folders are taken whatever their extension. A link to a file counts as a file, while a
      // link to a folder is dropped, which also keeps link loops out of the walk.
      if (isFolder) {
        folders.push_back(name);
      } else if (HasExtension(name, options_.extensions) && !(isLink && IsFolder(path))) {
        files.push_back(name);
      }
    }
    ::closedir(directory);
    // The directory is already closed here, so a deep tree does not hold one open handle per
    // level.
    std::sort(files.begin(), files.end());
    std::sort(folders.begin(), folders.end());
    for (const std::string& name : files) AddFile(Join(folder, name), Join(relative, name));
    for (const std::string& name : folders) {
      const std::string path = Join(folder, name);
      // Compared by identity, so the output folder is recognized however its path was written.
      // Only subfolders are tested: a folder that is both input and output is still walked, and
      // CheckClashes then refuses its files.
      struct stat info {};
      // The results of an earlier run inside the tree are no input.
      if (outputFolder_ && ::stat(path.c_str(), &info) == 0 &&
          FileId(info.st_dev, info.st_ino) == *outputFolder_) {
        continue;
      }
      Walk(path, Join(relative, name));
    }
  }

  // The path made absolute from the working folder (asked for once) and
  // lexically normal: no empty names, no ".", and no name followed by "..".
  // Names alone, links not followed: only keys of the same run are compared.
  std::string Key(const std::string& path) const {
    if (!workingFolder_) {
      std::error_code ignored;
      workingFolder_ = std::filesystem::current_path(ignored).string();
      // workingFolder_ is set by now, so the inner Key call skips this block, and with
      // plainWorkingFolder_ still false it takes the long way below. The folder is plain if
      // normalizing leaves it unchanged.
      plainWorkingFolder_ = !workingFolder_->empty() && Key(*workingFolder_) == *workingFolder_;
    }
    // The common case, a plain relative path in a working folder without
    // "." or "..": the two joined are the key already.
    if (plainWorkingFolder_ && !path.empty() && path.front() != '.' && path.front() != '/' &&
        path.back() != '/' && path.back() != '.' && path.find("/.") == std::string::npos &&
        path.find("//") == std::string::npos) {
      return *workingFolder_ == "/" ? "/" + path : *workingFolder_ + "/" + path;
    }
    // In the working folder /w, "a/../b//c.txt" becomes "/w/a/../b//c.txt" and ends as
    // "/w/b/c.txt". If the working folder is unknown, a relative path stays relative.
    const std::string whole = path.empty() || path.front() == '/' || workingFolder_->empty()
                                  ? path
                                  : *workingFolder_ + "/" + path;
    const bool absolute = !whole.empty() && whole.front() == '/';
    std::vector<std::string_view> names;
    for (std::size_t start = 0; start <= whole.size();) {
      std::size_t slash = whole.find('/', start);
      if (slash == std::string::npos) slash = whole.size();
      const std::string_view name(whole.data() + start, slash - start);
      start = slash + 1;
      if (name.empty() || name == ".") continue;
      // A ".." removes the name before it. With none left it is dropped from an absolute path, as
      // the root is its own parent, but kept in a relative one: "/../x" gives "/x", "../x" stays.
      if (name == ".." && !names.empty() && names.back() != "..") {
        names.pop_back();
      } else if (name != ".." || !absolute) {
        names.push_back(name);
      }
    }
    std::string key = absolute && names.empty() ? "/" : "";
    for (const std::string_view name : names) {
      if (absolute || !key.empty()) key += '/';
      key += name;
    }
    return key;
  }

  // stat follows links, so a symbolic link, its target and any hard link to it share one id.
  // Nothing is returned for a file that is not there.
  static std::optional<FileId> IdOf(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    return FileId(info.st_dev, info.st_ino);
  }

  // The file an output would write over, if any. Where its folder is
  // missing (a new tree of outputs), its folder's look answers for every
  // file in it.
  std::optional<FileId> WrittenIdOf(const std::string& path) const {
    const auto slash = path.rfind('/');
    if (slash != std::string::npos && slash > 0) {
      const std::string folder = path.substr(0, slash);
      auto found = folderThere_.find(folder);
      if (found == folderThere_.end()) {
        // Only ENOENT and ENOTDIR prove the folder missing. After another error, such as a denied
        // access, the file itself is still asked for.
        struct stat info {};
        const bool there =
            ::stat(folder.c_str(), &info) == 0 || (errno != ENOENT && errno != ENOTDIR);
        found = folderThere_.emplace(folder, there).first;
      }
      if (!found->second) return std::nullopt;
    }
    return IdOf(path);
  }

  // Goes through the jobs in order and throws at the first conflict. Each written name is held
  // against the earlier writes and against the inputs of the whole list, including later ones.
  void CheckClashes() const {
    std::unordered_map<std::string, std::size_t> inputByKey;
    inputByKey.reserve(jobs_.size());
    for (std::size_t j = 0; j < jobs_.size(); ++j) {
      if (jobs_[j].standardInput || jobs_[j].failure) continue;
      inputByKey.emplace(Key(jobs_[j].input), j);
    }
    // The inputs' own files matter only once an output's file is there.
    std::optional<std::map<FileId, std::size_t>> inputsById;
    // Built on first use, because it costs a stat for each input; outputs that are all new never
    // need it.
    auto inputById = [&]() -> const std::map<FileId, std::size_t>& {
      if (!inputsById) {
        inputsById.emplace();
        for (std::size_t j = 0; j < jobs_.size(); ++j) {
          if (jobs_[j].standardInput || jobs_[j].failure) continue;
          if (const auto id = IdOf(jobs_[j].input)) inputsById->emplace(*id, j);
        }
      }
      return *inputsById;
    };
    std::unordered_map<std::string, std::size_t> writtenByKey;
    writtenByKey.reserve(jobs_.size());
    std::map<FileId, std::size_t> writtenById;
    std::size_t standardOutputs = 0;
    for (std::size_t j = 0; j < jobs_.size(); ++j) {
      const Job& job = jobs_[j];
      if (job.failure) continue;
      // Up to two names: the output and, with -i, the backup. Both pass the same checks, so a
      // backup that would fall on another input is refused as well.
      std::vector<std::string> writes;
      if (job.output.empty()) {
        if (++standardOutputs > 1) {
          throw UsageError(Tr("more than one input would write to standard output"));
        }
      } else {
        writes.push_back(job.output);
      }
      const bool inPlace = options_.destination == Destination::InPlace && !job.standardInput;
      if (inPlace && options_.backup) writes.push_back(DocumentText::BackupFileName(job.input));
      for (const std::string& written : writes) {
        std::string key = Key(written);
        const auto id = WrittenIdOf(written);
        auto clash = [&](std::size_t other) {
          throw UsageError(Format(Tr("%s and %s would both write the file %s"),
                                  {jobs_[other].input, job.input, written}));
        };
        // Also catches an input given twice with -i: "a.txt" and "./a.txt" have the same key.
        if (const auto found = writtenByKey.find(key); found != writtenByKey.end()) {
          clash(found->second);
        }
        // Finds two different names that reach one existing file through links.
        if (id) {
          if (const auto found = writtenById.find(*id); found != writtenById.end()) {
            clash(found->second);
          }
        }
        // Writing over an input is -i's work, and only on its own input.
        std::optional<std::size_t> overwritten;
        if (const auto found = inputByKey.find(key); found != inputByKey.end()) {
          overwritten = found->second;
        } else if (id) {
          if (const auto found = inputById().find(*id); found != inputById().end()) {
            overwritten = found->second;
          }
        }
        // The one overwrite allowed is a job replacing its own input with its output under -i. The
        // last condition keeps the backup from landing on that same input.
        if (overwritten && !(inPlace && *overwritten == j && written == job.output)) {
          throw UsageError(Format(Tr("%s would be written to %s, which is the input file %s"),
                                  {job.input, written, jobs_[*overwritten].input}));
        }
        // Recorded only after the checks, so a name does not clash with itself, yet a job's backup
        // is still compared with its own output. The key is moved away here and cannot be used
        // afterwards.
        writtenByKey.emplace(std::move(key), j);
        if (id) writtenById.emplace(*id, j);
      }
    }
  }

  const Options& options_;
  std::optional<FileId> outputFolder_;
  std::vector<Job> jobs_;
  // Mutable because Key and WrittenIdOf are const but fill these caches as they go.
  mutable std::optional<std::string> workingFolder_;
  mutable bool plainWorkingFolder_ = false;                    // already a key of its own
  mutable std::unordered_map<std::string, bool> folderThere_;  // by the folder's path as written
};

}  // namespace

// The Planner lasts for this call only, so its record of missing folders cannot go stale once
// outputs are being written.
std::vector<Job> PlanJobs(const Options& options) { return Planner(options).Plan(); }

}  // namespace slimora::cli
