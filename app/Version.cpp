#include "app/Version.h"

#include <QCoreApplication>

namespace slimora::version {

void Register() {
  QCoreApplication::setApplicationVersion(QString::fromUtf8(kProductVersion));
  QCoreApplication::setOrganizationName(QString::fromUtf8(kCompanyName));
}

}  // namespace slimora::version
