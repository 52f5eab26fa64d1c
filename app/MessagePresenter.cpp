#include "app/MessagePresenter.h"

QString SmdPictureName(int MsgType) {
    switch (MsgType) {
    case 1: return QStringLiteral("Warning3");
    case 2: return QStringLiteral("Question");
    case 3: return QStringLiteral("Error3");
    case 4: return QStringLiteral("Information");
    default: return QString();
    }
}

QString SmdMarkup(int MsgType, const QString& Text1, const QString& Text2) {
    QString markup = QStringLiteral("<P align=\"center\">");
    const QString picture = SmdPictureName(MsgType);
    if (!picture.isEmpty())
        markup += QStringLiteral("<IMG src=\"%1\" width=\"32\" height=\"32\"><BR>").arg(picture);
    markup += Text1;
    if (!Text2.isEmpty())
        markup += QStringLiteral("<BR>") + Text2 + QStringLiteral("</P>");
    else
        markup += QStringLiteral("</P>");
    return markup;
}
