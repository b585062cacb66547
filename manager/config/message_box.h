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
    // A box that waits for nobody: shown, and the caller goes on at once.
    virtual void Notify(const MessageRequest& request) { Show(request); }
};

// Installs the boxes to use (null: the real dialogs) and returns the previous ones.
MessageBoxes* SetMessageBoxes(MessageBoxes* boxes);

MsgAnswer ShowMessage(const QString& text, const QString& title = {},
                      MsgButtons buttons = MsgButtons::Ok, MsgIcon icon = MsgIcon::None);

// A box with an OK button that does not wait: for what happens while nobody may be at the
// screen, so that the work going on is not held until someone answers.
void ShowNotice(const QString& text, const QString& title = {}, MsgIcon icon = MsgIcon::None);

// On: every open modal box and dialog is answered as its cancel, and every box shown later is
// answered so without showing (a close request ends the program whatever is open). Off: boxes
// show again.
void AnswerDialogsAsCancel(bool on);
