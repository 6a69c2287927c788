// One file through the same steps as the window's load, slimming and save.
#pragma once

#include "cli/Options.h"
#include "cli/Plan.h"
#include "core/Encoding.h"
#include "core/SpaceRuns.h"

namespace slimora::cli {

// Reads the job's input, slims it by the core's steps (core/Slimming.h) and
// writes the result where the job says. The lengths are those of the loaded
// text and of the slimmed one, as the window measures them. Fails with the
// core's failures, and with ENulByteError for a file that holds a NUL
// (ENulUnitError for a U+0000 unit in UTF-16); nothing is written then.
SlimmingResult SlimFile(const Job& job, const Options& options);

// The encoding the window's load finds for the job's input: from its bytes
// before the text's end (DetectTextEncoding), as far as detection reads
// (kDetectLength + 1).
// Fails as reading the file for SlimFile does.
TextEncoding DetectFileEncoding(const Job& job);

}  // namespace slimora::cli
