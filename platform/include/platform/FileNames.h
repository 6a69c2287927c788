// File names as the system has them: byte strings, which need not be valid
// UTF-8 (names made on other systems, in legacy code pages).
#pragma once

#include <QString>
#include <QUrl>
#include <string>
#include <string_view>

namespace slimora::platform {

// The exact bytes of a local file's path in a file URL, percent-decoded from
// the URL itself, never through a text conversion that would replace bytes it
// cannot decode.
std::string LocalFileBytes(const QUrl& url);

// Bytes as text to show: UTF-8 decoded, each byte that is not part of a valid
// UTF-8 sequence shown as \xNN (two upper-case hex digits).
QString ShownText(std::string_view bytes);

}  // namespace slimora::platform
