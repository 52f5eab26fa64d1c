#include "app/BuildInfo.h"

#include <QByteArray>
#include <cstdlib>

namespace buildinfo {

QString FileVersion() { return QStringLiteral(ZEM_FILE_VERSION); }
QString ProductName() { return QStringLiteral(ZEM_PRODUCT_NAME); }
QString Copyright() { return QStringLiteral(ZEM_COPYRIGHT); }

QString WebBase() {
    QString base = QString::fromUtf8(qgetenv("ZEMLISTO_WEB_BASE"));
    if (base.isEmpty())
        base = QStringLiteral(ZEM_WEB_BASE);
    if (!base.endsWith('/'))
        base += '/';
    return base;
}

}  // namespace buildinfo
