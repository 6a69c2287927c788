#include "platform/Dialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLineEdit>
#include <QMimeDatabase>
#include <QScreen>
#include <QTreeView>
#include <algorithm>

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

// What is typed or pasted into the name field is what the dialog takes. On
// each change of the text Qt selects in its list the row the text names, and
// drops the rows selected before only while the field holds the keyboard
// focus. Keys or a paste that reach the field before the window system has
// activated the dialog leave the proposed file selected, and each folder
// named on the way ("/", "/tmp"); Qt then puts the name of a selected file,
// also one of another folder, into the field in place of what was typed, and
// takes the first selected row for the chosen name: the full path of a file
// in the folder shown greys out Open or opens another file. So while Qt
// handles a user's edit (textEdited comes before the change of text that Qt
// handles), the selection tells nothing; then, at every change of the text
// (connected after Qt's own handlers, this runs after them), every row but
// the one of the file the text names in the folder shown is dropped. Without
// such a row, Qt takes the text itself.
void TakeWhatIsTyped(QFileDialog& dialog) {
  auto* field = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  auto* list = dialog.findChild<QAbstractItemView*>(QStringLiteral("listView"));
  auto* details = dialog.findChild<QAbstractItemView*>(QStringLiteral("treeView"));
  if (field == nullptr || list == nullptr || details == nullptr) return;
  QItemSelectionModel* selection = list->selectionModel();
  if (selection == nullptr) return;
  QObject::connect(field, &QLineEdit::textEdited, selection,
                   [selection] { selection->blockSignals(true); });
  QObject::connect(
      field, &QLineEdit::textChanged, selection,
      [&dialog, list, details, selection](const QString& text) {
        if (selection->signalsBlocked()) {
          selection->blockSignals(false);
          // The views draw what was selected meanwhile.
          list->viewport()->update();
          details->viewport()->update();
        }
        const QString named = QDir::cleanPath(dialog.directory().absoluteFilePath(text));
        const QModelIndex shown = list->rootIndex();
        for (const QModelIndex& row : selection->selectedRows()) {
          if (row.parent() != shown ||
              row.data(QFileSystemModel::FilePathRole).toString() != named) {
            selection->select(row, QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
          }
        }
      });
}

// Room for a name, and its size, type and date whole in any locale: a size
// that fits the screen, the detail columns as wide as what they show (a
// Japanese type name, a date with its time), the name column taking the rest.
// Qt's own widths come from fixed English samples ("mp3Folder") and cut them.
void GiveRoom(QFileDialog& dialog) {
  const QSize hint = dialog.sizeHint();
  QSize size(std::max(hint.width(), 880), std::max(hint.height(), 560));
  if (const QScreen* screen = dialog.screen()) {
    const QRect available = screen->availableGeometry();
    size = size.boundedTo(QSize(available.width() * 9 / 10, available.height() * 9 / 10));
  }
  dialog.resize(size.expandedTo(dialog.minimumSizeHint()));
  auto* details = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
  if (details == nullptr) return;
  QHeaderView* header = details->header();
  header->setStretchLastSection(false);
  header->setSectionResizeMode(0, QHeaderView::Stretch);
  for (int column = 1; column < header->count(); ++column) {
    header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
  }
}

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
  // A name of an existing file is that file (the save then asks before it
  // replaces it); an extension added to it would name another one.
  if (HasExtension(chosen) || QFileInfo::exists(chosen)) return chosen;
  QString extension;
  if (saving && type != nullptr) extension = TypeExtension(*type, defaultExt);
  if (extension.isEmpty()) extension = defaultExt;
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
  TakeWhatIsTyped(dialog);
  GiveRoom(dialog);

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
