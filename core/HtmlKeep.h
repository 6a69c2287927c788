// The spaces of an HTML page that a browser shows or a script sees: where a
// slimming that keeps them leaves the space runs as they are.
//
// The page is read as a browser's tokenizer reads it, in the states its tree
// builder sets (data, tags and their attributes, RCDATA, RAWTEXT, script
// data with its escaped states, PLAINTEXT, comments, bogus comments and
// declarations), on the document's characters in its encoding: a byte after
// an odd run of lead bytes is a second byte and never markup, in ISO-2022-JP
// only the bytes of ASCII and Roman mode are markup (escape sequences show as
// nothing, so markup reads through them), in UTF-16 the 16-bit units are the
// characters. What it keeps (docs/html-spaces.md):
// - the elements pre and listing (with what is nested in them, up to their
//   end tag or an end tag that closes an element around them), textarea,
//   xmp, script and style, up to their end tag, and plaintext to the end;
// - every tag from its `<` to its `>`, and bogus comments and declarations
//   (`<!DOCTYPE …>`, `<?…>`, `</ …>`) from theirs;
// - a run whose deletion would make markup that was not there: after `<`
//   and before a letter, `/`, `!` or `?`; after `</` and any letters, and
//   before a letter; after `&` and any letters, digits and `#`, and before
//   one of those or `;`; in a comment, after `-` and before `-`, `!` or `>`,
//   and after `--!` and before `>`.
// Everything else, comments included, slims as it does without the choice.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/Encoding.h"
#include "core/KeptRanges.h"
#include "core/Slimming.h"
#include "core/SpaceRuns.h"

namespace slimora::html {

// Reads a page piece by piece, carrying the tokenizer's state from one piece
// to the next, and gives each piece's kept ranges. A piece must not end
// inside a character, nor right after a space: the fate of a space run is
// known at the character after it.
class KeptScanner {
 public:
  explicit KeptScanner(TextEncoding encoding);

  // Appends the ranges of `piece` to keep, in order and apart, to `kept`
  // (offsets into the piece). Each range holds at least two spaces in a row.
  // A region still open at the end of the piece (a pre element, a tag) is
  // given up to its end, and goes on from the start of the next piece.
  void Scan(const unsigned char* piece, std::size_t size, std::vector<KeptRange>& kept);

  // The tokenizer's states (a subset: only what decides where tags and
  // kept elements begin and end).
  enum class State : std::uint8_t;

 private:
  // A lower-case element name, cut to its first kNameLength letters.
  static constexpr std::size_t kNameLength = 14;
  struct Name {
    std::array<char, kNameLength> letters{};
    std::uint8_t length = 0;
    bool cut = false;        // longer than kNameLength
    std::uint16_t kind = 0;  // what the rules know of the element, once the name is read
    bool Is(const char* name) const;
    // The same name; the kind is left out, as a name being read has none yet.
    bool operator==(const Name& other) const {
      return length == other.length && cut == other.cut && letters == other.letters;
    }
  };
  // What a run of spaces follows, when that can make markup.
  enum class RunAfter : std::uint8_t { kNothing, kLt, kLtSlash, kAmp, kDash, kBang };
  // What text the tokenizer reads outside tags.
  enum class Content : std::uint8_t { kData, kRcdata, kRawtext, kScript, kPlaintext };

  template <class Units>
  void Run(const Units& units, const unsigned char* in, std::size_t n);
  inline void Step(int ch, std::size_t pos, std::size_t length);
  void Machine(int ch, std::size_t pos, std::size_t length);
  void StartRun(RunAfter after, std::size_t pos, std::size_t length);
  void EndTag(std::size_t end);
  void StartTagEnded();
  void EndTagEnded();
  void PopTo(std::size_t depth);
  static std::uint16_t KindOf(const Name& name);
  void Emit(std::size_t begin, std::size_t end);
  bool Kept() const { return keptOpen_; }
  void Append(Name& name, int ch) const;

  TextEncoding encoding_;
  std::vector<KeptRange>* kept_ = nullptr;

  State state_;
  Content content_ = Content::kData;
  bool contentKept_ = false;  // the content is that of a kept element
  Name contentName_;          // the element whose end tag ends the content
  Name tagName_;              // the name of the tag being read
  Name buffer_;               // the script data's temporary buffer
  bool endTag_ = false;       // the tag being read is an end tag

  // The open elements, innermost last; the oldest go when there are too many.
  static constexpr std::size_t kDepth = 64;
  std::array<Name, kDepth> open_{};
  std::size_t depth_ = 0;
  int openKept_ = 0;  // pre and listing elements among them

  bool keptOpen_ = false;      // inside a kept element
  std::size_t keptStart_ = 0;  // where it begins in this piece
  std::size_t ltPos_ = 0;      // the last `<` outside a kept element, in this piece
  std::size_t tagStart_ = 0;   // the `<` of the tag being read
  bool tagPair_ = false;       // it holds two spaces in a row
  bool prevSpace_ = false;     // the last character was a space

  RunAfter run_ = RunAfter::kNothing;  // a run of spaces being read, and what it follows
  std::size_t runStart_ = 0;
  std::size_t runEnd_ = 0;
  int runSpaces_ = 0;
  int commentLast_ = 0;  // the last character of the comment being read
};

// Deletes the strength's pattern from `text`, in `encoding`, outside the
// ranges (in order and apart, as KeptScanner gives them); outside them, every
// run goes as RemoveSpaceRunsInPlace would take it.
void RemoveSpaceRunsOutside(std::string& text, SlimmingStrength strength, TextEncoding encoding,
                            const std::vector<KeptRange>& kept);

}  // namespace slimora::html

namespace slimora::detail {

// SlimText, with the page read on by `scanner` when the options keep the
// spaces that HTML shows (a scanner of its own when none is given), for a
// text that is one piece of a page.
SlimmingResult SlimTextWith(std::string& text, TextEncoding encoding,
                            const SlimmingOptions& options, html::KeptScanner* scanner);

}  // namespace slimora::detail
