// Every message box of the program goes through here, so that tests read what was shown and
// give the answer.
#pragma once

#include <QString>

enum class MsgButtons { Ok, OkCancel, YesNo };
enum class MsgIcon { None, Information, Warning, Critical, Question };
enum class MsgAnswer { Ok, Cancel, Yes, No };

struct MessageRequest {
    QString text;
    QString title;  // empty: the program's own title
    MsgButtons buttons = MsgButtons::Ok;
    MsgIcon icon = MsgIcon::None;
};

class MessageBoxes {
  public:
    virtual ~MessageBoxes() = default;
    virtual MsgAnswer Show(const MessageRequest& request) = 0;
};

// Installs the boxes to use (null: the real dialogs) and returns the previous ones.
MessageBoxes* SetMessageBoxes(MessageBoxes* boxes);

MsgAnswer ShowMessage(const QString& text, const QString& title = {},
                      MsgButtons buttons = MsgButtons::Ok, MsgIcon icon = MsgIcon::None);

// On: every open modal box and dialog is answered as its cancel, and every box shown later is
// answered so without showing (a close request ends the program whatever is open). Off: boxes
// show again.
void AnswerDialogsAsCancel(bool on);
