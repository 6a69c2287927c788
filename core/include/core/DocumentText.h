// The document: how a file's bytes become the text in the window's pane, how
// the text goes back into a file, and the backup copy written on every load.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/Encoding.h"
#include "core/LeadByteSet.h"

namespace slimora {

// The longest text in bytes that the core loads or measures: its lengths are
// counted in 32 bits, as the window reports them.
inline constexpr std::size_t kMaxDocument = std::numeric_limits<std::int32_t>::max();

// Whatever holds the document text; in the program, the window's text pane.
// A holder stores bytes one way, Store, and answers the reads below; the
// functions after them are the names the window's code is written with.
class TextHolder {
 public:
  virtual ~TextHolder() = default;

  // What a stored text is to the document.
  enum class Storing {
    kReplacement,  // a new text of the same document, such as a slimming
    kLoad,         // the text of a file, which begins a new document
  };

  // Takes the bytes before the text's end (TextEnd: the first NUL byte, or
  // in UTF-16 the first U+0000 unit), to be read in `encoding` from now on
  // (none: in the one they are read in now); false, with nothing changed,
  // when the holder refuses them (they exceed its capacity). The holder may
  // keep the bytes themselves rather than a copy.
  virtual bool Store(std::string&& text, std::optional<TextEncoding> encoding, Storing storing) = 0;

  // The bytes held now, exactly.
  virtual std::string HeldText() const = 0;

  // The same bytes where the holder keeps them whole itself, without a copy:
  // valid until the holder is next changed or read in any other way. None
  // from a holder that would have to make them; HeldText makes them then.
  virtual std::optional<std::string_view> HeldBytes() const { return std::nullopt; }

  // The two questions below have answers that cost a copy of the whole text;
  // holders that know better without one may say so.

  // The length of the held text in bytes.
  virtual std::size_t HeldLength() const { return HeldText().size(); }

  // Whether the holder holds exactly `text`, read in `encoding` (none:
  // whatever the encoding). A holder that shows no text may leave the
  // encoding out.
  virtual bool Holds(std::string_view text, std::optional<TextEncoding> encoding) const {
    static_cast<void>(encoding);
    return HeldLength() == text.size() && HeldText() == text;
  }

  // The encoding the held text is read in; Shift_JIS, the program's
  // default, for a holder that keeps none of its own.
  virtual TextEncoding HeldEncoding() const { return TextEncoding::ShiftJis; }

  // Whether the holder keeps a history of its texts, which a load starts
  // anew since nothing in it belongs to the file then held: such a holder is
  // given a load's text also when it holds these bytes already.
  virtual bool KeepsHistory() const { return false; }

  // Off stops repainting; on starts it again and repaints once.
  virtual void SetRedraw(bool on) = 0;

  // The longest text in bytes that Store accepts, so that a load can refuse
  // a file far too large before making its text; no limit unless the holder
  // says otherwise.
  virtual std::size_t Capacity() const { return std::numeric_limits<std::size_t>::max(); }

  // Store as a replacement: a copy of the bytes before the first NUL (a C
  // string's end, in every encoding), in the current encoding.
  bool StoreText(const char* text) { return Store(text, std::nullopt, Storing::kReplacement); }
  // The same for bytes the caller has no more use for, in the current
  // encoding or in `encoding`.
  bool TakeText(std::string&& text) {
    return Store(std::move(text), std::nullopt, Storing::kReplacement);
  }
  bool TakeTextIn(std::string&& text, TextEncoding encoding) {
    return Store(std::move(text), encoding, Storing::kReplacement);
  }
  // Whether the holder holds exactly `text`, whatever the encoding.
  bool HoldsText(std::string_view text) const { return Holds(text, std::nullopt); }
};

// Turns every lone CR and every lone LF into CR LF; a byte after a lead byte
// is never a line break. A text without lone ones comes back as it was given.
std::string NormalizeLineBreaks(std::string text, const LeadByteSet& leadBytes);

// The same for a text in `encoding`: by its lead bytes, or in UTF-16 on its
// 16-bit units (a lone CR or LF unit becomes the units CR LF).
std::string NormalizeLineBreaks(std::string text, TextEncoding encoding);

// The operations on the document held by one TextHolder. Keeps no state of
// its own: no copy of the text, no file name, no modified flag.
class DocumentText {
 public:
  // A document read in `encoding`, or in whichever its holder reads it in
  // at each step.
  DocumentText(TextHolder& holder, TextEncoding encoding) : holder_(holder), encoding_(encoding) {}
  explicit DocumentText(TextHolder& holder) : holder_(holder) {}

  // The encoding the document's text is read in now.
  TextEncoding Encoding() const { return encoding_ ? *encoding_ : holder_.HeldEncoding(); }

  // The held text, unchanged.
  std::string WholeText() const;

  // Gives `use` the held text, the holder's own bytes where it has them, so
  // that a save, a backup or a slimming into a new text makes no copy of a
  // large one. The bytes are valid during the call, which must not change the
  // holder.
  void UseWholeText(const std::function<void(std::string_view)>& use) const;

  // The length of the held text in bytes.
  std::size_t TextLength() const;

  // Replaces the held text with `text`, line breaks normalised; offers
  // nothing when that is what is held already.
  void ReplaceText(std::string text);

  // Reads the file's text into the holder, in the encoding DetectEncoding
  // finds in its bytes, and returns that encoding; the text ends where
  // TextEnd says for that encoding (so a UTF-16 file is read past its NUL
  // bytes), and its line breaks are normalised by that encoding, not by the
  // one the document was read in before. Never creates a file.
  TextEncoding LoadDocument(const std::string& fileName);

  // Writes the held text to the file, byte for byte, replacing it whole only
  // once every byte is on disk.
  void SaveDocument(const std::string& fileName);

  // Saves the held text under BackupFileName(fileName) as a file of the
  // user's own, with no more rights for others than the loaded file
  // `fileName` has (SaveBackupBytes).
  void WriteBackup(const std::string& fileName);

  // The file name followed by ".BackUP".
  static std::string BackupFileName(const std::string& fileName);

 private:
  TextHolder& holder_;
  std::optional<TextEncoding> encoding_;
};

// Whether a file (or a link, even a dangling one) of that name exists.
bool FileExists(const std::string& fileName);

}  // namespace slimora
