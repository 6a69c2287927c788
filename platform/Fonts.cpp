#include "platform/Fonts.h"

#include <fontconfig/fontconfig.h>

#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <algorithm>
#include <cstdlib>
#include <limits>
#include <memory>
#include <tuple>

namespace slimora::platform {
namespace {

// Lets unique_ptr free fontconfig's objects on the early returns too.
struct PatternDeleter {
  void operator()(FcPattern* pattern) const { FcPatternDestroy(pattern); }
};
struct ObjectSetDeleter {
  void operator()(FcObjectSet* objects) const { FcObjectSetDestroy(objects); }
};
struct FontSetDeleter {
  void operator()(FcFontSet* fonts) const { FcFontSetDestroy(fonts); }
};

// The height of "0", as the form measures its text height.
int ZeroHeight(const QFontMetrics& metrics) {
  return metrics.size(Qt::TextSingleLine, QStringLiteral("0")).height();
}

// Mincho and serif faces stand in for a gothic only when nothing else fits.
bool LooksSerif(const QString& family) {
  for (const char* word : {"Mincho", "明朝", "Serif"}) {
    if (family.contains(QString::fromUtf8(word), Qt::CaseInsensitive)) return true;
  }
  return false;
}

}  // namespace

// Returns a name that Qt lists, which may differ from the one asked for, or an empty string when
// there is none.
QString InstalledFamily(const QString& name) {
  if (name.isEmpty()) return QString();
  const QStringList listed = QFontDatabase::families();
  if (listed.contains(name)) return name;
  // Qt lists each family under one name, in the locale's language where the
  // font has one; fontconfig lists every font under all of its names.
  if (FcInit() == FcFalse) return QString();
  std::unique_ptr<FcPattern, PatternDeleter> pattern(FcPatternCreate());
  std::unique_ptr<FcObjectSet, ObjectSetDeleter> objects(FcObjectSetBuild(FC_FAMILY, nullptr));
  if (pattern == nullptr || objects == nullptr) return QString();
  const QByteArray utf8 = name.toUtf8();
  FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(utf8.constData()));
  std::unique_ptr<FcFontSet, FontSetDeleter> fonts(
      FcFontList(nullptr, pattern.get(), objects.get()));
  if (fonts == nullptr) return QString();
  for (int i = 0; i < fonts->nfont; ++i) {
    FcChar8* value = nullptr;
    for (int k = 0; FcPatternGetString(fonts->fonts[i], FC_FAMILY, k, &value) == FcResultMatch;
         ++k) {
      // Copied, since the bytes belong to the font set, which is freed on return.
      QString family = QString::fromUtf8(reinterpret_cast<const char*>(value));
      if (listed.contains(family)) return family;
    }
  }
  return QString();
}

QString ClosestFamily(const QStringList& candidates, int pixelSize, int designHeight,
                      const std::vector<StoredCaption>& captions) {
  QString best;
  // Compared left to right: a family with the exact height and an overrun of 40 beats one that is
  // 1 pixel off with no overrun. The serif flag decides only when both are equal.
  auto bestKey = std::make_tuple(std::numeric_limits<int>::max(), 0, 0);
  for (const QString& family : candidates) {
    if (QFontDatabase::isPrivateFamily(family)) continue;
    QFont font(family);
    font.setPixelSize(pixelSize);
    const QFontMetrics metrics(font);
    int overrun = 0;
    for (const StoredCaption& caption : captions) {
      // Only the excess counts: a 110-pixel text in a 100-pixel label adds 10, a 90-pixel one adds
      // 0, so slack in one caption cannot hide a cut in another.
      overrun += std::max(0, metrics.horizontalAdvance(caption.text) - caption.width);
    }
    const auto key = std::make_tuple(std::abs(ZeroHeight(metrics) - designHeight), overrun,
                                     LooksSerif(family) ? 1 : 0);
    // On equal keys the earlier candidate stays.
    if (best.isEmpty() || key < bestKey) {
      best = family;
      bestKey = key;
    }
  }
  return best;
}

QString ChooseFamily(const QString& requested, int pixelSize, int designHeight,
                     const std::vector<StoredCaption>& captions) {
  for (const QString& wanted : {requested, QString::fromLatin1(kStandInFamily)}) {
    QString installed = InstalledFamily(wanted);
    if (!installed.isEmpty()) return installed;
  }
  const QString closest = ClosestFamily(QFontDatabase::families(QFontDatabase::Japanese), pixelSize,
                                        designHeight, captions);
  // With no Japanese family to measure, the requested name goes back unchanged.
  return closest.isEmpty() ? requested : closest;
}

}  // namespace slimora::platform
