#include "app/Version.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QVariant>

namespace slimora::version {

void Register() {
  QCoreApplication::setApplicationVersion(QString::fromUtf8(kProductVersion));
  QCoreApplication::setOrganizationName(QString::fromUtf8(kCompanyName));
  // Desktops match the window to its desktop entry by this name.
  QGuiApplication::setDesktopFileName(QStringLiteral("org.slimora.Slimora"));
  // The rest of the record, for whoever asks the application object.
  QCoreApplication* application = QCoreApplication::instance();
  application->setProperty("FileDescription", QString::fromUtf8(kFileDescription));
  application->setProperty("Comments", QString::fromUtf8(kComments));
  application->setProperty("LegalCopyright", QString::fromUtf8(kLegalCopyright));
}

}  // namespace slimora::version
