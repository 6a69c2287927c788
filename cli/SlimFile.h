// One file through the same steps as the window's load, slimming and save.
#pragma once

#include <cstdint>

#include "cli/Options.h"
#include "cli/Plan.h"

namespace slimora::cli {

struct Slimmed {
  std::int32_t before;  // the loaded text's length, as the window measures it
  std::int32_t after;   // the slimmed text's length
};

// Reads the job's input, slims it and writes the result where the job says.
// Fails with the core's failures, and with ENulByteError for a file that
// holds a NUL; nothing is written then.
Slimmed SlimFile(const Job& job, const Options& options);

}  // namespace slimora::cli
