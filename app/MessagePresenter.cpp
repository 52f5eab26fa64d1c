/*
 * Maps a message kind to its picture name and builds the centred paragraph the dialog shows: the
 * optional picture and a break, the first text, then the second text after another break when
 * there is one.
 */
#include "app/MessagePresenter.h"

QString SmdPictureName(TSmdKind MsgType) {
    switch (MsgType) {
    case smdWarning: return QStringLiteral("Warning3");
    case smdQuestion: return QStringLiteral("Question");
    case smdError: return QStringLiteral("Error3");
    case smdInformation: return QStringLiteral("Information");
    case smdPlain: break;
    }
    return QString();
}

QString SmdMarkup(TSmdKind MsgType, const QString& Text1, const QString& Text2) {
    QString markup = QStringLiteral("<P align=\"center\">");
    const QString picture = SmdPictureName(MsgType);
    if (!picture.isEmpty())
        markup += QStringLiteral("<IMG src=\"%1\" width=\"32\" height=\"32\"><BR>").arg(picture);
    markup += Text1;
    // E.g. smdPlain with "Saved" and "" gives "<P align="center">Saved</P>", with no image and no
    // break.
    if (!Text2.isEmpty())
        markup += QStringLiteral("<BR>") + Text2 + QStringLiteral("</P>");
    else
        markup += QStringLiteral("</P>");
    return markup;
}
