#include "platform/FileNames.h"

#include <QByteArray>

#include "core/Utf8.h"

namespace slimora::platform {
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
    const std::size_t length = Utf8SequenceLength(
        reinterpret_cast<const unsigned char*>(bytes.data()) + at, bytes.size() - at);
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
