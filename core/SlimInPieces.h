// The command line's slimming in pieces (SlimFileInPieces), with the size of
// its first piece left open.
#pragma once

#include <cstddef>
#include <string>

#include "core/Slimming.h"

namespace slimora::detail {

// SlimFileInPieces with a first piece of at least `startSize` bytes, on
// which the encoding is detected when the options name none; the command
// line's takes kDetectLength + 1, so that detection sees what the window
// sees. A fuzzer that names the encoding takes a few, so that each input is
// cut without 64 KiB before it.
SlimmingResult SlimFileInPieces(const std::string& input, const std::string& output,
                                const SlimmingOptions& options, bool flush, std::size_t pieceSize,
                                std::size_t startSize);

}  // namespace slimora::detail
