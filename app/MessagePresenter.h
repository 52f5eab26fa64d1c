#pragma once
// Whatever puts a message before the user: the window's message dialog, or
// the command line's console. The data module builds the message; the
// presenter only shows it and reports whether the first button was chosen.

#include <QString>

// What a message is, shown by its picture; the values are the dialog's MsgType.
enum TSmdKind : int {
    smdPlain = 0,  // no picture
    smdWarning = 1,
    smdQuestion = 2,
    smdError = 3,
    smdInformation = 4,
};

struct TSmdMessage {
    TSmdKind MsgType = smdPlain;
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
QString SmdPictureName(TSmdKind MsgType);
// The dialog's mark-up for one message.
QString SmdMarkup(TSmdKind MsgType, const QString& Text1, const QString& Text2);
