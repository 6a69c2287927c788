#include "platform/Dialogs.h"

#include <QFile>
#include <QFileDialog>

#include "platform/Application.h"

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
  if (!fileName_.empty())
    dialog.selectFile(QFile::decodeName(QByteArray::fromStdString(fileName_)));

  const bool confirmed = dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty();
  // The window the dialog belongs to is active again, as it was before.
  Reactivate(window());
  if (!confirmed) return false;
  fileName_ = QFile::encodeName(dialog.selectedFiles().front()).toStdString();
  // Qt's dialog names the chosen type as shown, a native one as set.
  const QString chosen = dialog.selectedNameFilter();
  for (std::size_t i = 0; i < types.size(); ++i) {
    if (chosen == filters[static_cast<qsizetype>(i)] || chosen == types[i].description) {
      filterIndex_ = static_cast<int>(i) + 1;
      break;
    }
  }
  return true;
}

}  // namespace slimora::platform
