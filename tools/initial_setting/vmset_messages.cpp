/*
 * Sends messages and questions to the installed sink, or to a modal box when there is none. The
 * sink is not owned here, so it must outlive its installation.
 */
#include "vmset_messages.h"

#include <QApplication>
#include <QMessageBox>

namespace vmset {

namespace {
MessageSink* installed = nullptr;
}

MessageSink* SetMessageSink(MessageSink* sink) {
    // Handing back the old sink lets a caller restore it afterwards.
    MessageSink* old = installed;
    installed = sink;
    return old;
}

void ShowMessage(const QString& text) {
    if (installed) {
        installed->Show(text);
        return;
    }
    QMessageBox box(QMessageBox::NoIcon, QApplication::applicationName(), text, QMessageBox::Ok,
                    QApplication::activeWindow());
    box.exec();
}

}  // namespace vmset

namespace vmset {

bool AskYesNo(const QString& text) {
    if (installed) return installed->Ask(text);
    QMessageBox box(QMessageBox::Question, QApplication::applicationName(), text,
                    QMessageBox::Yes | QMessageBox::No, QApplication::activeWindow());
    // Enter answers No unless the user moves to Yes.
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

}  // namespace vmset
