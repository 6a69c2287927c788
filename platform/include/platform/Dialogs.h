// The file dialogs as components of a form: settings stored in the layout,
// nothing shown on the form; Execute shows the dialog itself.
#pragma once

#include <QString>
#include <QWidget>
#include <string>
#include <vector>

namespace slimora::platform {

// One entry of a file-type list: what the dialog shows, and its patterns.
struct FileType {
  QString description;
  QStringList patterns;
};

// A Filter text cut into its entries: "description|patterns|..." with the
// patterns separated by ";" (a trailing ";" adds none).
std::vector<FileType> ParseFilter(const QString& filter);

// The extension a file type puts on a name typed without one: `defaultExt`
// where the type lists it ("html" of "*.htm;*.html"), else the first one it
// lists ("txt"); empty for a type of wildcards alone.
QString TypeExtension(const FileType& type, const QString& defaultExt);

// The full path a dialog yields for the `chosen` one. A name of an existing
// file stays as it is; a name of no file and without an extension gets one:
// in the save dialog that of the selected `type` (or `defaultExt`), in the
// open dialog `defaultExt`.
QString ConfirmedName(const QString& chosen, bool saving, const FileType* type,
                      const QString& defaultExt);

// The folder a dialog opens on for a name that Qt cannot hold as text (bytes
// that are not UTF-8): the name's folder, or the nearest folder above it that
// Qt can hold; empty for a name without a folder.
std::string ProposedFolder(const std::string& fileName);

class TCommonDialog : public QWidget {
  Q_OBJECT
  Q_PROPERTY(QString DefaultExt READ DefaultExtText WRITE SetDefaultExtText)
  Q_PROPERTY(QString Filter READ FilterText WRITE SetFilterText)
  Q_PROPERTY(int FilterIndex READ FilterIndex WRITE SetFilterIndex)

 public:
  explicit TCommonDialog(QWidget* parent = nullptr);

  // The full path confirmed last, or the name last assigned: bytes, as the
  // file system holds them.
  const std::string& FileName() const { return fileName_; }
  void SetFileName(const std::string& fileName) { fileName_ = fileName; }

  // 1-based position of the selected file type.
  int FilterIndex() const { return filterIndex_; }
  void SetFilterIndex(int index) { filterIndex_ = index; }

  const QString& DefaultExtText() const { return defaultExt_; }
  void SetDefaultExtText(const QString& extension) { defaultExt_ = extension; }
  const QString& FilterText() const { return filter_; }
  void SetFilterText(const QString& filter) { filter_ = filter; }

  // Shows Qt's own dialog modally, proposing FileName; true when the user
  // confirmed a name, which FileName then holds with the file type in
  // FilterIndex. A name whose bytes Qt cannot hold is not proposed: the
  // dialog opens on its folder.
  bool Execute();

 protected:
  virtual bool Saving() const = 0;

 private:
  std::string fileName_;
  int filterIndex_ = 1;
  QString defaultExt_;
  QString filter_;
};

class TOpenDialog : public TCommonDialog {
  Q_OBJECT

 public:
  using TCommonDialog::TCommonDialog;

 protected:
  bool Saving() const override { return false; }
};

class TSaveDialog : public TCommonDialog {
  Q_OBJECT

 public:
  using TCommonDialog::TCommonDialog;

 protected:
  bool Saving() const override { return true; }
};

}  // namespace slimora::platform
