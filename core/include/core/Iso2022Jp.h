// ISO-2022-JP as browsers read it (the Encoding Standard's decoder), unit by
// unit. Every reader of ISO-2022-JP in the program walks the bytes with this
// one reader: the core's line breaks, slimming and detection, and the pane's
// codec, so that they agree on which bytes are characters, which are escape
// sequences and which are errors.
#pragma once

#include <cstddef>
#include <cstdint>

namespace slimora {

// What the bytes are read as: the mode the last escape sequence chose.
enum class Iso2022JpMode : std::uint8_t {
  kAscii,     // ESC ( B, and the start of every text
  kRoman,     // ESC ( J: ASCII with 0x5C as U+00A5 and 0x7E as U+203E
  kKatakana,  // ESC ( I: 0x21-0x5F as half-width katakana
  kJis0208,   // ESC $ @ and ESC $ B: pairs of bytes from 0x21 to 0x7E
};

// One unit of the bytes: an escape sequence, a character, or bytes that the
// decoder shows as one error.
struct Iso2022JpUnit {
  enum class Kind : std::uint8_t {
    kEscape,       // a designation (three bytes) that chooses a mode and shows as nothing
    kEscapeError,  // a designation right after another one: it still chooses
                   // its mode, but shows as an error
    kByte,         // one byte that is a character in ASCII, Roman or katakana mode
    kPair,         // a lead byte (0x21-0x7E) in JIS X 0208 mode and the byte
                   // after it: a character when the trail is 0x21-0x7E and the
                   // index jis0208 has the pair's pointer, else one error
    kError,        // one byte shown as an error: a stray ESC, SO or SI, a byte
                   // outside the mode's range, a lead with no byte after it
  };
  Kind kind;
  std::uint8_t length;  // 1 to 3 bytes
};

// The reader's state between units; a text begins in ASCII mode.
class Iso2022JpReader {
 public:
  Iso2022JpReader() = default;
  // A reader that goes on from the middle of a text, where the bytes before
  // left it in `mode`, right after an escape sequence or not.
  explicit Iso2022JpReader(Iso2022JpMode mode, bool afterEscape = false) noexcept
      : mode_(mode), afterEscape_(afterEscape) {}

  // The mode bytes are read in now.
  Iso2022JpMode Mode() const noexcept { return mode_; }
  // Whether the last unit was an escape sequence (of either kind): a
  // designation now would be an error.
  bool AfterEscape() const noexcept { return afterEscape_; }
  // Whether the state is that at the start of a text, so that the bytes
  // after it read as a text of their own would.
  bool AtStart() const noexcept { return mode_ == Iso2022JpMode::kAscii && !afterEscape_; }

  // Reads the unit at `p`, of which `available` bytes (at least one) may be
  // read, and moves the state past it. The Encoding Standard's decoder gives
  // the same characters and errors unit by unit.
  Iso2022JpUnit Next(const unsigned char* p, std::size_t available) noexcept {
    const unsigned char byte = p[0];
    if (byte == 0x1B) {
      if (available >= 3) {
        const Iso2022JpMode* chosen = Designation(p[1], p[2]);
        if (chosen != nullptr) {
          const bool error = afterEscape_;
          mode_ = *chosen;
          afterEscape_ = true;
          return {error ? Iso2022JpUnit::Kind::kEscapeError : Iso2022JpUnit::Kind::kEscape, 3};
        }
      }
      // A stray ESC: an error of its own, and what follows is read afresh.
      afterEscape_ = false;
      return {Iso2022JpUnit::Kind::kError, 1};
    }
    afterEscape_ = false;
    switch (mode_) {
      case Iso2022JpMode::kAscii:
      case Iso2022JpMode::kRoman:
        return {byte < 0x80 && byte != 0x0E && byte != 0x0F ? Iso2022JpUnit::Kind::kByte
                                                            : Iso2022JpUnit::Kind::kError,
                1};
      case Iso2022JpMode::kKatakana:
        return {
            byte >= 0x21 && byte <= 0x5F ? Iso2022JpUnit::Kind::kByte : Iso2022JpUnit::Kind::kError,
            1};
      case Iso2022JpMode::kJis0208:
        break;
    }
    if (byte < 0x21 || byte > 0x7E) return {Iso2022JpUnit::Kind::kError, 1};
    // A lead byte: alone at the end, or before an ESC, it is an error of its
    // own; any other byte after it is taken with it.
    if (available < 2 || p[1] == 0x1B) return {Iso2022JpUnit::Kind::kError, 1};
    return {Iso2022JpUnit::Kind::kPair, 2};
  }

 private:
  // The mode the two bytes after an ESC choose, or none.
  static const Iso2022JpMode* Designation(unsigned char first, unsigned char second) noexcept {
    static constexpr Iso2022JpMode kModes[] = {Iso2022JpMode::kAscii, Iso2022JpMode::kRoman,
                                               Iso2022JpMode::kKatakana, Iso2022JpMode::kJis0208};
    if (first == 0x28) {
      if (second == 0x42) return &kModes[0];
      if (second == 0x4A) return &kModes[1];
      if (second == 0x49) return &kModes[2];
    } else if (first == 0x24 && (second == 0x40 || second == 0x42)) {
      return &kModes[3];
    }
    return nullptr;
  }

  Iso2022JpMode mode_ = Iso2022JpMode::kAscii;
  bool afterEscape_ = false;
};

}  // namespace slimora
