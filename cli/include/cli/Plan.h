// The files a command line names, each with where its result goes, worked
// out and checked before anything is read or written.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/Options.h"
#include "core/Failures.h"

namespace slimora::cli {

struct Job {
  std::string input;  // as given or as found in a folder; "-" for standard input
  bool standardInput = false;
  std::string output;                  // empty: standard output; the input itself for -i
  std::optional<EFOpenError> failure;  // a folder that could not be read while walking
};

// Walks the folders, maps every input onto its output, and refuses (with
// UsageError) a folder without -r and two inputs that would write the same
// file or one input's output that would overwrite another input.
std::vector<Job> PlanJobs(const Options& options);

}  // namespace slimora::cli
