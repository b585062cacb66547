#include "config/message_box.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>

namespace {

bool& AnswerCancel() {
    static bool on = false;
    return on;
}

// The answer a box gives when it is dismissed: its Cancel, else its No.
int CancelCode(const QMessageBox& box) {
    if (box.button(QMessageBox::Cancel)) return QMessageBox::Cancel;
    if (box.button(QMessageBox::No)) return QMessageBox::No;
    return QMessageBox::Cancel;
}

class DialogBoxes : public MessageBoxes {
  public:
    MsgAnswer Show(const MessageRequest& r) override {
        if (AnswerCancel())
            return r.buttons == MsgButtons::YesNo ? MsgAnswer::No : MsgAnswer::Cancel;
        QMessageBox box;
        box.setWindowTitle(r.title.isEmpty() ? QApplication::applicationName() : r.title);
        box.setText(r.text);
        switch (r.icon) {
            case MsgIcon::None:
                box.setIcon(QMessageBox::NoIcon);
                break;
            case MsgIcon::Information:
                box.setIcon(QMessageBox::Information);
                break;
            case MsgIcon::Warning:
                box.setIcon(QMessageBox::Warning);
                break;
            case MsgIcon::Critical:
                box.setIcon(QMessageBox::Critical);
                break;
            case MsgIcon::Question:
                box.setIcon(QMessageBox::Question);
                break;
        }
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
};

MessageBoxes*& Installed() {
    static MessageBoxes* boxes = nullptr;
    return boxes;
}

}  // namespace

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

void AnswerDialogsAsCancel(bool on) {
    AnswerCancel() = on;
    if (!on || !qApp) return;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<QDialog*>(widget);
        if (!dialog || !dialog->isVisible() || !dialog->isModal()) continue;
        if (auto* box = qobject_cast<QMessageBox*>(dialog))
            box->done(CancelCode(*box));
        else
            dialog->reject();
    }
}
