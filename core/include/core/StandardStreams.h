// Descriptors 0, 1 and 2 kept for the standard streams alone.
#pragma once

#include <string>
#include <string_view>

namespace slimora {

// Opens /dev/null on each of descriptors 0, 1 and 2 that was closed when the
// program started, the wrong way round: standard input write-only, standard
// output and standard error read-only. A closed descriptor is the lowest
// free number, which the next file the program opens would get: the bytes
// of that file would be read as standard input, or results and reports
// written into it. Held by /dev/null instead, reading standard input or
// writing to the others fails (EBADF), as it would have with the stream
// closed. False when /dev/null cannot be opened; then the program must not
// go on to open files. To be called first thing in main, before any other
// thread or file exists; descriptors that are open are left alone.
bool ReserveStandardStreams() noexcept;

// A text for one line of standard error: control bytes, which would end the
// line or move the cursor, and the backslash that begins an escape show as
// \xNN, as the window marks bytes it cannot show. Every other byte stays, so
// that a name reads as written in whatever encoding it was.
std::string ShownOnOneLine(std::string_view text);

}  // namespace slimora
