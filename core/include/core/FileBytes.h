// Whole files as byte strings, read and written under the document's rules,
// for callers that keep the text themselves rather than in a TextHolder.
#pragma once

#include <string>
#include <string_view>

#include "core/Failures.h"

namespace slimora {

// A file's bytes hold a NUL, which no document text can hold.
class ENulByteError : public EStreamError {
 public:
  explicit ENulByteError(const std::string& fileName);
};

// Every byte of the file, read as a load reads it: only an existing regular
// file, under a shared lock, at most 2 GiB - 1 bytes. Fails as a load does
// (EFOpenError, EInvalidOperation, EOutOfMemory).
std::string ReadFileBytes(const std::string& fileName);

// Writes exactly `bytes` as a save does: links are followed, an existing
// file keeps its permissions, a read-only or locked one is refused, and the
// file is replaced whole only once every byte is on disk.
void SaveFileBytes(const std::string& fileName, std::string_view bytes);

// Writes an output that can be made again, without waiting for the disk
// unless `flush`: the bytes go to a temporary file in the same folder, which
// takes the name once all of them are written and is removed on failure, so
// that no half-written file is ever left. An existing target that is not a
// plain file of the user's own (a link, a read-only file, another owner's)
// is replaced as SaveFileBytes replaces it.
void WriteOutputFile(const std::string& fileName, std::string_view bytes, bool flush);

}  // namespace slimora
