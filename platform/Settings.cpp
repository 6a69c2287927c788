#include "platform/Settings.h"

#include <QString>
#include <QVariant>

namespace slimora::platform {

bool TSettings::ReadBool(const char* key) const {
  // A file Qt could not parse may still give the values before the fault;
  // they are not trusted either.
  if (settings_.status() != QSettings::NoError) return false;
  const QVariant value = settings_.value(QString::fromLatin1(key));
  // The native format stores a choice as the text "true" or "false"; a
  // QVariant would take any other text but "0" and "false" for true.
  if (value.typeId() == QMetaType::Bool) return value.toBool();
  return value.typeId() == QMetaType::QString && value.toString() == QLatin1String("true");
}

bool TSettings::WriteBool(const char* key, bool value) {
  settings_.setValue(QString::fromLatin1(key), value);
  settings_.sync();
  return settings_.status() == QSettings::NoError;
}

}  // namespace slimora::platform
