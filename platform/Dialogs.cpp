#include "platform/Dialogs.h"

#include <QFile>
#include <QFileDialog>

namespace slimora::platform {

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

TCommonDialog::TCommonDialog(QWidget* parent) : QWidget(parent) {
  // A component of the form, not a control: it never shows on it.
  setAttribute(Qt::WA_DontShowOnScreen);
  hide();
}

bool TCommonDialog::Execute() {
  QFileDialog dialog(window());
  dialog.setAcceptMode(Saving() ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  // Any name: the open dialog takes one of a file that does not exist, and
  // the save dialog asks nothing itself about replacing a file.
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setOptions(QFileDialog::DontConfirmOverwrite | QFileDialog::HideNameFilterDetails);
  dialog.setDefaultSuffix(defaultExt_);

  // Qt reads a filter's patterns from its last "( )"; with the details hidden
  // it shows the description alone, exactly as stored.
  const std::vector<FileType> types = ParseFilter(filter_);
  QStringList filters;
  for (const FileType& type : types) {
    filters.append(type.description + QStringLiteral(" (") + type.patterns.join(u' ') + u')');
  }
  dialog.setNameFilters(filters);
  if (filterIndex_ >= 1 && filterIndex_ <= static_cast<int>(filters.size())) {
    dialog.selectNameFilter(filters[filterIndex_ - 1]);
  }
  if (!fileName_.empty()) dialog.selectFile(QFile::decodeName(QByteArray::fromStdString(fileName_)));

  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  fileName_ = QFile::encodeName(dialog.selectedFiles().front()).toStdString();
  const qsizetype chosen = filters.indexOf(dialog.selectedNameFilter());
  if (chosen >= 0) filterIndex_ = static_cast<int>(chosen) + 1;
  return true;
}

}  // namespace slimora::platform
