#include "platform/FileNames.h"

#include <QByteArray>

namespace slimora::platform {
namespace {

bool Continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The length of the valid UTF-8 sequence at the start of `bytes`, 0 when
// there is none (a stray, overlong, surrogate or out-of-range sequence).
std::size_t ValidSequence(std::string_view bytes) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return 1;
  std::size_t length;
  unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (bytes.size() < length || byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (!Continuation(byte(i))) return 0;
  }
  return length;
}

}  // namespace

std::string LocalFileBytes(const QUrl& url) {
  QByteArray encoded = url.path(QUrl::FullyEncoded).toLatin1();
  // A file URL that names another host is a network path, as Qt gives it.
  const QString host = url.host(QUrl::FullyEncoded);
  if (!host.isEmpty() && host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) != 0) {
    encoded.prepend("//" + host.toLatin1());
  }
  return QByteArray::fromPercentEncoding(encoded).toStdString();
}

QString ShownText(std::string_view bytes) {
  QString text;
  std::size_t run = 0;  // start of the valid bytes not yet added
  std::size_t at = 0;
  const auto flush = [&] {
    if (at > run) text += QString::fromUtf8(bytes.data() + run, static_cast<qsizetype>(at - run));
  };
  while (at < bytes.size()) {
    const std::size_t length = ValidSequence(bytes.substr(at));
    if (length > 0) {
      at += length;
      continue;
    }
    flush();
    text += QStringLiteral("\\x") + QString::number(static_cast<unsigned char>(bytes[at]), 16)
                                        .rightJustified(2, u'0')
                                        .toUpper();
    run = ++at;
  }
  flush();
  return text;
}

}  // namespace slimora::platform
