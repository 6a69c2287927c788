// The form's face: found by any of its names, whatever language the system
// lists families in, and a stand-in chosen by its metrics where it is missing.
#pragma once

#include <QString>
#include <QStringList>
#include <vector>

namespace slimora::platform {

// The face that stands in for the stored one where that is not installed: a
// proportional Japanese gothic whose text height is 12 at 12 pixels and whose
// captions fit the widths the layout was made for.
inline constexpr const char* kStandInFamily = "Ume P Gothic";

// The name under which Qt lists the installed family that `name` names in any
// of its languages; empty when none is installed. In a Japanese locale Qt
// lists "梅Pゴシック" only, while fontconfig knows it as "Ume P Gothic" too.
QString InstalledFamily(const QString& name);

// A caption of a stored layout and the width it was laid out in.
struct StoredCaption {
  QString text;
  int width = 0;
};

// Of `candidates`, the family whose metrics at `pixelSize` come closest to the
// layout's: the text height `designHeight` first, then the fewest pixels by
// which the captions overrun their stored widths, then a gothic over a serif
// face; the first listed on a tie. Empty when there are no candidates.
QString ClosestFamily(const QStringList& candidates, int pixelSize, int designHeight,
                      const std::vector<StoredCaption>& captions);

// The family for a layout stored in `requested`: that face where it is
// installed, else the stand-in, else the closest installed Japanese family.
QString ChooseFamily(const QString& requested, int pixelSize, int designHeight,
                     const std::vector<StoredCaption>& captions);

}  // namespace slimora::platform
