// One file through the same steps as the window's load, slimming and save.
#pragma once

#include "cli/Options.h"
#include "cli/Plan.h"
#include "core/SpaceRuns.h"

namespace slimora::cli {

// Reads the job's input, slims it by the core's steps (core/Slimming.h) and
// writes the result where the job says. The lengths are those of the loaded
// text and of the slimmed one, as the window measures them. Fails with the
// core's failures, and with ENulByteError for a file that holds a NUL;
// nothing is written then.
SlimmingResult SlimFile(const Job& job, const Options& options);

}  // namespace slimora::cli
