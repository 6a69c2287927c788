// The document: how a file's bytes become the text in the window's pane, how
// the text goes back into a file, and the backup copy written on every load.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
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
class TextHolder {
 public:
  virtual ~TextHolder() = default;

  // The bytes held now, exactly.
  virtual std::string HeldText() const = 0;

  // Offers the bytes before the first NUL; false when the holder refuses them.
  virtual bool StoreText(const char* text) = 0;

  // Off stops repainting; on starts it again and repaints once.
  virtual void SetRedraw(bool on) = 0;

  // The two questions below have answers that cost a copy of the whole text;
  // holders that know better without one may say so.

  // The length of the held text in bytes.
  virtual std::size_t HeldLength() const { return HeldText().size(); }

  // Whether the holder holds exactly `text`.
  virtual bool HoldsText(std::string_view text) const {
    return HeldLength() == text.size() && HeldText() == text;
  }

  // The longest text in bytes that StoreText accepts, so that a load can
  // refuse a file far too large before making its text; no limit unless the
  // holder says otherwise.
  virtual std::size_t Capacity() const { return std::numeric_limits<std::size_t>::max(); }

  // A load tells the holder the encoding its bytes were found in, through the
  // two below; a holder that shows no text may take the bytes alone.

  // StoreText, with the bytes to be read in `encoding` from now on.
  virtual bool StoreTextIn(const char* text, TextEncoding encoding) {
    static_cast<void>(encoding);
    return StoreText(text);
  }

  // Whether the holder holds exactly `text`, read in `encoding`.
  virtual bool HoldsTextIn(std::string_view text, TextEncoding encoding) const {
    static_cast<void>(encoding);
    return HoldsText(text);
  }

  // StoreText and StoreTextIn for bytes the caller has no more use for: a
  // holder that keeps the bytes may keep these rather than a copy.
  virtual bool TakeText(std::string&& text) { return StoreText(text.c_str()); }
  virtual bool TakeTextIn(std::string&& text, TextEncoding encoding) {
    return StoreTextIn(text.c_str(), encoding);
  }

  // A load's TakeTextIn: the text of a file, which begins a new document,
  // also when the holder holds these bytes already. A holder that keeps a
  // history of its texts starts it anew here, since nothing in it belongs to
  // the file now held.
  virtual bool LoadTextIn(std::string&& text, TextEncoding encoding) {
    return HoldsTextIn(text, encoding) || TakeTextIn(std::move(text), encoding);
  }
};

// Turns every lone CR and every lone LF into CR LF; a byte after a lead byte
// is never a line break. A text without lone ones comes back as it was given.
std::string NormalizeLineBreaks(std::string text, const LeadByteSet& leadBytes);

// The operations on the document held by one TextHolder. Keeps no state of
// its own: no copy of the text, no file name, no modified flag.
class DocumentText {
 public:
  DocumentText(TextHolder& holder, const LeadByteSet& leadBytes)
      : holder_(holder), leadBytes_(leadBytes) {}

  // The held text, unchanged.
  std::string WholeText() const;

  // The length of the held text in bytes.
  std::size_t TextLength() const;

  // Replaces the held text with `text`, line breaks normalised; offers
  // nothing when that is what is held already.
  void ReplaceText(std::string text);

  // Reads the whole file into the holder, in the encoding DetectEncoding
  // finds in its bytes, and returns that encoding; line breaks are normalised
  // by that encoding's lead bytes, not by those the document was made with.
  // Never creates a file.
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
  LeadByteSet leadBytes_;
};

// Whether a file (or a link, even a dangling one) of that name exists.
bool FileExists(const std::string& fileName);

}  // namespace slimora
