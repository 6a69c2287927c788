// Ranges of a text that a slimming leaves as they are.
#pragma once

#include <cstddef>

namespace slimora {

// The bytes from `begin` up to `end`.
struct KeptRange {
  std::size_t begin;
  std::size_t end;
};

}  // namespace slimora
