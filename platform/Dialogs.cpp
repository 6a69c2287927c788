#include "platform/Dialogs.h"

#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QMimeDatabase>

#include "platform/Application.h"

namespace slimora::platform {
namespace {

// Icons and type names from a file's name alone. Qt's own provider reads a
// file's first bytes to tell its type when the name does not, on the thread
// that lists the folder and for every file shown: a read that never returns
// (/proc/kmsg, for root) would hang the dialog and the program for good.
class NameOnlyIconProvider : public QFileIconProvider {
 public:
  using QFileIconProvider::icon;

  QIcon icon(const QFileInfo& info) const override {
    if (!info.isFile()) return QFileIconProvider::icon(info.isDir() ? Folder : File);
    const QIcon themed = QIcon::fromTheme(TypeOf(info).iconName());
    return themed.isNull() ? QFileIconProvider::icon(File) : themed;
  }

  QString type(const QFileInfo& info) const override {
    // Folders, drives and links are typed from the file's mode alone.
    if (!info.isFile()) return QFileIconProvider::type(info);
    const QMimeType mime = TypeOf(info);
    return mime.comment().isEmpty() ? mime.name() : mime.comment();
  }

 private:
  QMimeType TypeOf(const QFileInfo& info) const {
    return mimeTypes_.mimeTypeForFile(info.fileName(), QMimeDatabase::MatchExtension);
  }

  QMimeDatabase mimeTypes_;
};

// Qt's patterns for a file type: "*.*" means every file, as "*" does for Qt,
// whose "*.*" leaves out names without a dot (README, Makefile). The type's
// own extension goes first: Qt's save dialog puts the first one on a typed
// name when the user switches types.
QStringList QtPatterns(const FileType& type, const QString& ownExtension) {
  QStringList patterns;
  for (const QString& pattern : type.patterns) {
    patterns.append(pattern == QLatin1String("*.*") ? QStringLiteral("*") : pattern);
  }
  const qsizetype own = patterns.indexOf(QStringLiteral("*.") + ownExtension);
  if (own > 0) patterns.move(own, 0);
  return patterns;
}

// Whether the last part of `path` has an extension: a dot anywhere in it.
bool HasExtension(const QString& path) {
  return path.mid(path.lastIndexOf(u'/') + 1).contains(u'.');
}

// Whether Qt's file names, which are UTF-8 text, can carry these bytes.
bool Carried(const QByteArray& bytes) { return QString::fromUtf8(bytes).toUtf8() == bytes; }

}  // namespace

std::vector<FileType> ParseFilter(const QString& filter) {
  std::vector<FileType> types;
  const QStringList parts = filter.split(u'|');
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    FileType type{parts[i], {}};
    for (const QString& pattern : parts[i + 1].split(u';')) {
      if (!pattern.isEmpty()) type.patterns.append(pattern);
    }
    types.push_back(std::move(type));
  }
  return types;
}

QString TypeExtension(const FileType& type, const QString& defaultExt) {
  QString first;
  for (const QString& pattern : type.patterns) {
    if (!pattern.startsWith(QLatin1String("*."))) continue;
    QString extension = pattern.mid(2);
    if (extension.isEmpty() || extension.contains(u'*') || extension.contains(u'?')) continue;
    if (extension == defaultExt) return extension;
    if (first.isEmpty()) first = extension;
  }
  return first;
}

QString ConfirmedName(const QString& chosen, bool saving, const FileType* type,
                      const QString& defaultExt) {
  if (HasExtension(chosen)) return chosen;
  QString extension;
  if (saving) {
    if (type != nullptr) extension = TypeExtension(*type, defaultExt);
    if (extension.isEmpty()) extension = defaultExt;
  } else if (!QFileInfo::exists(chosen)) {
    extension = defaultExt;
  }
  return extension.isEmpty() ? chosen : chosen + u'.' + extension;
}

std::string ProposedFolder(const std::string& fileName) {
  std::string folder = fileName;
  do {
    const std::size_t slash = folder.find_last_of('/');
    if (slash == std::string::npos) return std::string();
    folder.resize(slash == 0 ? 1 : slash);
  } while (!Carried(QByteArray::fromStdString(folder)) && folder != "/");
  return folder;
}

TCommonDialog::TCommonDialog(QWidget* parent) : QWidget(parent) {
  // A component of the form, not a control: it never shows on it.
  setAttribute(Qt::WA_DontShowOnScreen);
  hide();
}

bool TCommonDialog::Execute() {
  // Declared first, so that it outlives the dialog and the threads that list
  // folders for it.
  NameOnlyIconProvider icons;
  QFileDialog dialog(window());
  dialog.setAcceptMode(Saving() ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  // Any name: the open dialog takes one of a file that does not exist, and
  // the save dialog asks nothing itself about replacing a file. Always Qt's
  // own dialog: a desktop's dialog would apply rules of its own to names and
  // file types.
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setOptions(QFileDialog::DontConfirmOverwrite | QFileDialog::HideNameFilterDetails |
                    QFileDialog::DontUseNativeDialog | QFileDialog::DontUseCustomDirectoryIcons);
  dialog.setIconProvider(&icons);

  // Qt reads a filter's patterns from its last "( )"; with the details hidden
  // it shows the description alone, exactly as stored.
  const std::vector<FileType> types = ParseFilter(filter_);
  QStringList filters;
  for (const FileType& type : types) {
    const QStringList patterns = QtPatterns(type, TypeExtension(type, defaultExt_));
    filters.append(type.description + QStringLiteral(" (") + patterns.join(u' ') + u')');
  }
  dialog.setNameFilters(filters);
  if (filterIndex_ >= 1 && filterIndex_ <= static_cast<int>(filters.size())) {
    dialog.selectNameFilter(filters[filterIndex_ - 1]);
  }
  // A name that Qt cannot hold as text is not proposed under another name:
  // the dialog opens on its folder instead.
  if (const QByteArray name = QByteArray::fromStdString(fileName_); !name.isEmpty()) {
    if (Carried(name)) {
      dialog.selectFile(QString::fromUtf8(name));
    } else if (const std::string folder = ProposedFolder(fileName_); !folder.empty()) {
      dialog.setDirectory(QString::fromStdString(folder));
    }
  }

  const bool confirmed = dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty();
  // The window the dialog belongs to is active again, as it was before.
  Reactivate(window());
  if (!confirmed) return false;
  // Qt names the chosen type as set, or with the details hidden as shown.
  const QString chosen = dialog.selectedNameFilter();
  const FileType* type = nullptr;
  for (std::size_t i = 0; i < types.size(); ++i) {
    if (chosen == filters[static_cast<qsizetype>(i)] || chosen == types[i].description) {
      filterIndex_ = static_cast<int>(i) + 1;
      type = &types[i];
      break;
    }
  }
  fileName_ =
      QFile::encodeName(ConfirmedName(dialog.selectedFiles().front(), Saving(), type, defaultExt_))
          .toStdString();
  return true;
}

}  // namespace slimora::platform
