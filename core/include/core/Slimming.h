// The program's slimming from bytes to bytes: the steps of a load and of a
// slimming, which the window runs on its document and the command line on
// its files, and the same steps for a file too large to hold, in pieces.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/Encoding.h"
#include "core/SpaceRuns.h"

namespace slimora {

class FileReader;

struct SlimmingOptions {
  SlimmingStrength strength = SlimmingStrength::Harsh;
  // The encoding the bytes are read in; none: the one DetectEncoding finds in
  // them as they are, before any change.
  std::optional<TextEncoding> encoding;
  // False: every lone CR and LF becomes CR LF, as a load makes them, and so
  // they stay after the slimming.
  bool keepLineBreaks = false;
  // True: the space runs that a browser shows or a script sees are kept (in
  // pre, textarea, script and style elements, inside tags, and where a
  // deletion would make markup); false: every run is slimmed.
  bool keepHtmlSpaces = false;
};

// A file's bytes made the text that a slimming measures.
struct LoadedText {
  std::string text;
  TextEncoding encoding;
};

// The steps of a load on a file's bytes: the options' encoding or the
// detected one, and the line breaks normalised by it unless they are kept. EInvalidOperation for a
// text over kMaxDocument bytes.
LoadedText LoadText(std::string bytes, const SlimmingOptions& options);

// The steps of a slimming on a loaded text, in place: measures it, deletes
// the strength's pattern, normalises the line breaks unless they are kept
// (EInvalidOperation should that take the text over kMaxDocument bytes) and
// measures it again. The options' encoding is not looked at: `encoding` is
// the one the text was loaded in.
SlimmingResult SlimText(std::string& text, TextEncoding encoding, const SlimmingOptions& options);

// These bytes, slimmed with these options: LoadText, then SlimText; the
// bytes become the slimmed text.
SlimmingResult SlimBytes(std::string& bytes, const SlimmingOptions& options);

// SlimBytes from one file into a new output, for files too large to hold
// whole: read in pieces of about `pieceSize` bytes, each slimmed and written
// as it comes, with the same bytes and lengths as SlimBytes gives for the
// whole file. The output takes its name only once complete, as
// WriteOutputFile writes one (waiting for the disk when `flush`). Fails as
// ReadFileBytes and WriteOutputFile do, with ENulByteError for a file that
// holds a NUL (ENulUnitError for a U+0000 unit in UTF-16); nothing is written
// then.
SlimmingResult SlimFileInPieces(const std::string& input, const std::string& output,
                                const SlimmingOptions& options, bool flush, std::size_t pieceSize);

// SlimFileInPieces into a stream (standard output): each slimmed piece is
// given to `write` as it is made. A failure found in a later piece (a NUL)
// comes after the pieces before it have been written; nothing after it is.
SlimmingResult SlimFileInPieces(const std::string& input,
                                const std::function<void(std::string_view)>& write,
                                const SlimmingOptions& options, std::size_t pieceSize);

// SlimFileInPieces into the file itself: its replacement, and with `backup`
// the backup of its loaded text (as SaveBackupBytes writes it), are two
// outputs of the same pieces, both flushed. Neither is begun until a piece
// changes, so a file that no step changes is left alone and gets no backup.
// The replacement is made first, under the write lock, and the backup takes
// the place of a previous one only once every piece is read and written, just
// before the replacement takes the file's; a failure before leaves the file
// and the previous backup as they were.
SlimmingResult SlimFileInPlaceInPieces(const std::string& input, const SlimmingOptions& options,
                                       bool backup, std::size_t pieceSize);

// The same three on a file open already, read from its first byte: for a
// caller that picks the way by the size its open saw. The reader's shared
// lock is dropped where the file's replacement takes the write lock.
SlimmingResult SlimFileInPieces(FileReader& input, const std::string& output,
                                const SlimmingOptions& options, bool flush, std::size_t pieceSize);
SlimmingResult SlimFileInPieces(FileReader& input,
                                const std::function<void(std::string_view)>& write,
                                const SlimmingOptions& options, std::size_t pieceSize);
SlimmingResult SlimFileInPlaceInPieces(FileReader& input, const SlimmingOptions& options,
                                       bool backup, std::size_t pieceSize);

}  // namespace slimora
