// The program's settings, which Qt keeps (QSettings, its native format) in
// the user's configuration folder under the organisation and application
// names the program gives it: $XDG_CONFIG_HOME/Slimora/Slimora.conf, or
// ~/.config/Slimora/Slimora.conf. The file is read when the object is made.
#pragma once

#include <QSettings>

namespace slimora::platform {

class TSettings {
 public:
  TSettings() = default;
  TSettings(const TSettings&) = delete;
  TSettings& operator=(const TSettings&) = delete;

  // The choice stored under `key` ("Group/Name"). Off unless the file was
  // read whole and holds "true" there: a missing or unreadable file, one Qt
  // cannot parse, or any other value means off.
  bool ReadBool(const char* key) const;

  // Stores the choice under `key` and writes the file at once; false when it
  // could not be written (its folder cannot be made, or the file cannot be
  // read or written: Qt then leaves it as it is).
  bool WriteBool(const char* key, bool value);

 private:
  QSettings settings_;
};

}  // namespace slimora::platform
