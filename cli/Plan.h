// The files a command line names, each with where its result goes, worked
// out and checked before anything is read or written.
#pragma once

#include <string>
#include <vector>

#include "cli/Options.h"

namespace slimora::cli {

struct Job {
  std::string input;  // as given or as found in a folder; "-" for standard input
  bool standardInput = false;
  std::string output;   // empty: standard output; the input itself for -i
  std::string failure;  // set when the file was lost already while looking for it
};

// Walks the folders, maps every input onto its output, and refuses (with
// UsageError) a folder without -r and two inputs that would write the same
// file or one input's output that would overwrite another input.
std::vector<Job> PlanJobs(const Options& options);

// Makes the folders that the outputs of --output-dir go into.
void MakeOutputFolders(const std::vector<Job>& jobs);

}  // namespace slimora::cli
