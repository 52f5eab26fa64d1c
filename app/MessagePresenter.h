#pragma once
// Whatever puts a message before the user: the window's message dialog, or
// the command line's console. The data module builds the message; the
// presenter only shows it and reports whether the first button was chosen.

#include <QString>

struct TSmdMessage {
    int MsgType = 0;
    QString Caption;
    QString btn1;
    QString btn2;    // empty: one button
    QString Markup;  // the complete mark-up of the message body
    QString PictureName;  // "" when the kind has no picture
};

class TMessagePresenter {
public:
    virtual ~TMessagePresenter() = default;
    virtual bool Present(const TSmdMessage& message) = 0;
};

// Picture name of a message kind ("" for kinds without one).
QString SmdPictureName(int MsgType);
// The dialog's mark-up for one message.
QString SmdMarkup(int MsgType, const QString& Text1, const QString& Text2);
