// Writing an existing file in place, for a folder that takes no new file.
#pragma once

#include <string_view>

#include "core/files/UniqueFd.h"

namespace slimora::detail {

// The old file `file`, open for writing and under the write lock, gets
// exactly `bytes` and is closed; flushed to disk first with `flush`. Room for
// the bytes is reserved first, so that a full disk or the file-size limit
// fails with the file as it was; only what is written after the reservation
// can fail midway. EWriteError on failure.
void WriteInPlace(UniqueFd file, std::string_view bytes, bool flush);

}  // namespace slimora::detail
