/*
 * Puts messages to the operator through an installed MessageBoxes or, without one, through real Qt
 * boxes. ShowMessage waits for the answer, while ShowNotice returns at once. AnswerDialogsAsCancel
 * sets a flag that DialogBoxes reads before opening anything, and also dismisses the modal dialogs
 * already open. An installed MessageBoxes is called without a look at that flag.
 */
#include "config/message_box.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>

#include "config/program_values.h"

namespace {

bool& AnswerCancel() {
    static bool on = false;
    return on;
}

const program_values::OnReset kAnswerCancelReset([] { AnswerCancel() = false; });

// The answer a box gives when it is dismissed: its Cancel, else its No.
int CancelCode(const QMessageBox& box) {
    if (box.button(QMessageBox::Cancel)) return QMessageBox::Cancel;
    if (box.button(QMessageBox::No)) return QMessageBox::No;
    // A box with Ok alone has neither button; this code makes its waiting Show return
    // MsgAnswer::Cancel.
    return QMessageBox::Cancel;
}

QMessageBox::Icon BoxIcon(MsgIcon icon) {
    switch (icon) {
        case MsgIcon::Information:
            return QMessageBox::Information;
        case MsgIcon::Warning:
            return QMessageBox::Warning;
        case MsgIcon::Critical:
            return QMessageBox::Critical;
        case MsgIcon::Question:
            return QMessageBox::Question;
        case MsgIcon::None:
            break;
    }
    return QMessageBox::NoIcon;
}

QString BoxTitle(const MessageRequest& r) {
    return r.title.isEmpty() ? QApplication::applicationName() : r.title;
}

class DialogBoxes : public MessageBoxes {
  public:
    MsgAnswer Show(const MessageRequest& r) override {
        // A Yes/No caller is given No because it offered no Cancel; a box with only Ok also
        // answers Cancel here.
        if (AnswerCancel())
            return r.buttons == MsgButtons::YesNo ? MsgAnswer::No : MsgAnswer::Cancel;
        QMessageBox box;
        box.setWindowTitle(BoxTitle(r));
        box.setText(r.text);
        box.setIcon(BoxIcon(r.icon));
        switch (r.buttons) {
            case MsgButtons::Ok:
                box.setStandardButtons(QMessageBox::Ok);
                break;
            case MsgButtons::OkCancel:
                box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
                break;
            case MsgButtons::YesNo:
                box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
                break;
        }
        switch (box.exec()) {
            case QMessageBox::Cancel:
                return MsgAnswer::Cancel;
            case QMessageBox::Yes:
                return MsgAnswer::Yes;
            case QMessageBox::No:
                return MsgAnswer::No;
            default:
                return MsgAnswer::Ok;
        }
    }

    void Notify(const MessageRequest& r) override {
        // Widgets need a QApplication, so the notice is dropped under a plain QCoreApplication or
        // with no application at all.
        if (AnswerCancel() || !qobject_cast<QApplication*>(QCoreApplication::instance())) return;
        // Made on the heap because it stays open after this call returns; WA_DeleteOnClose frees
        // it when it is closed.
        auto* box = new QMessageBox(BoxIcon(r.icon), BoxTitle(r), r.text, QMessageBox::Ok);
        box->setAttribute(Qt::WA_DeleteOnClose);
        // Being non-modal also keeps a notice open when AnswerDialogsAsCancel dismisses dialogs.
        box->setModal(false);
        box->show();
    }
};

MessageBoxes*& Installed() {
    static MessageBoxes* boxes = nullptr;
    return boxes;
}

}  // namespace

// The pointer is not owned, so `boxes` must live until it is replaced; passing the returned value
// back restores the earlier state.
MessageBoxes* SetMessageBoxes(MessageBoxes* boxes) {
    MessageBoxes* old = Installed();
    Installed() = boxes;
    return old;
}

MsgAnswer ShowMessage(const QString& text, const QString& title, MsgButtons buttons, MsgIcon icon) {
    const MessageRequest request{text, title, buttons, icon};
    if (Installed()) return Installed()->Show(request);
    DialogBoxes dialogs;
    return dialogs.Show(request);
}

void ShowNotice(const QString& text, const QString& title, MsgIcon icon) {
    const MessageRequest request{text, title, MsgButtons::Ok, icon};
    if (Installed()) {
        Installed()->Notify(request);
        return;
    }
    DialogBoxes dialogs;
    dialogs.Notify(request);
}

void AnswerDialogsAsCancel(bool on) {
    // Set before any dialog is dismissed, so that a DialogBoxes box opened by code that runs on as
    // one ends is answered at once.
    AnswerCancel() = on;
    // Turning the flag off dismisses nothing, and before the application exists there are no
    // windows to look through.
    if (!on || !qApp) return;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<QDialog*>(widget);
        if (!dialog || !dialog->isVisible() || !dialog->isModal()) continue;
        // A message box is ended with a button code because reject() would end it with 0, which
        // the default case in Show reads as Ok.
        if (auto* box = qobject_cast<QMessageBox*>(dialog))
            box->done(CancelCode(*box));
        else
            dialog->reject();
    }
}
