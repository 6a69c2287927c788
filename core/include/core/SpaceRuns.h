// Space-run removal, the program's one piece of real processing, and the
// message that tells the user how much it saved.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/DocumentText.h"
#include "core/Encoding.h"
#include "core/LeadByteSet.h"

namespace slimora {

// Harsh deletes every pair of spaces in a row, Normal every group of three.
enum class SlimmingStrength { Harsh, Normal };

// The bytes one deletion removes: two spaces for Harsh, three for Normal.
std::string_view SpacePattern(SlimmingStrength strength) noexcept;

// Deletes the strength's pattern left to right, never starting a match on the
// second byte of a double-byte character.
std::string RemoveSpaceRuns(std::string_view text, SlimmingStrength strength,
                            const LeadByteSet& leadBytes);

// RemoveSpaceRuns on the text itself, without a second buffer.
void RemoveSpaceRunsInPlace(std::string& text, SlimmingStrength strength,
                            const LeadByteSet& leadBytes);

// The same for a text in `encoding`: by its lead bytes, or in UTF-16 on its
// 16-bit units, deleting pairs or triples of U+0020 units at even offsets
// (an odd trailing byte stays).
std::string RemoveSpaceRuns(std::string_view text, SlimmingStrength strength,
                            TextEncoding encoding);
void RemoveSpaceRunsInPlace(std::string& text, SlimmingStrength strength, TextEncoding encoding);

// The byte lengths of the document before and after a slimming.
struct SlimmingResult {
  std::int32_t before;
  std::int32_t after;
};

// Slims the whole document by SlimText's steps (core/Slimming.h): measures
// it, deletes the strength's pattern, puts the result in place (line breaks
// normalised) and measures it again.
// The document's encoding decides how; `keepHtmlSpaces` as in
// SlimmingOptions (core/Slimming.h).
SlimmingResult SlimDocument(DocumentText& document, SlimmingStrength strength,
                            bool keepHtmlSpaces = false);

// What a slimming saved, as its report counts it: whole kilobytes (1024
// bytes, truncated toward zero) from one on, bytes below that, or nothing.
struct Savings {
  enum class Unit { Nothing, Bytes, Kilobytes };
  Unit unit;
  std::int64_t amount;  // in the unit; 0 for Nothing
};

// The savings from the byte lengths before and after.
Savings SavingsOf(std::int32_t before, std::int32_t after) noexcept;

// The report on a slimming, from the byte lengths before and after (UTF-8).
std::string SavingsReport(std::int32_t before, std::int32_t after);

}  // namespace slimora
