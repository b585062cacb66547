/*
 * Keeps the one-copy lock and the two windows of a run in a single static record that the
 * functions here share. StartProgram() creates the start-up window and OpenMainScreen() the main
 * one; a close request sets a flag that code elsewhere polls through ClosePending().
 */
#include "shell/session.h"

#include <QPointer>
#include <QScreen>
#include <memory>

#include "config/message_box.h"
#include "data/controller_hold.h"
#include "data/mod_database.h"
#include "data/polling.h"
#include "shell/f_mainprogramstart.h"
#include "shell/f_mainscreen.h"
#include "shell/program_end.h"
#include "shell/single_instance.h"

namespace shell {

namespace {

// The windows are weak pointers because the start-up window deletes itself on closing; its pointer
// then reads as null.
struct Session {
    std::unique_ptr<SingleInstance> lock;
    QPointer<F_MainProgramStart> start;
    QPointer<F_MainScreen> main;
};

Session& Current() {
    static Session session;
    return session;
}

}  // namespace

bool StartProgram() {
    Session& s = Current();
    s.start = new F_MainProgramStart;
    s.start->setAttribute(Qt::WA_DeleteOnClose);
    if (!s.start->Form_Load()) return false;
    s.start->show();
    return true;
}

bool AcquireInstance(const QString& program_folder) {
    Session& s = Current();
    // The lock object is made once, so a later call with another folder still tries the first
    // folder until ResetSession().
    if (!s.lock) s.lock = std::make_unique<SingleInstance>(program_folder);
    return s.lock->TryAcquire();
}

void OpenMainScreen() {
    Session& s = Current();
    s.main = new F_MainScreen;
    // Closing only hides the main window; the object remains until ResetSession().
    s.main->setAttribute(Qt::WA_DeleteOnClose, false);
    // Without a window manager (a bare X server) maximising does nothing; the screen's size
    // then stands in for it.
    if (const QScreen* screen = s.main->screen()) s.main->setGeometry(screen->availableGeometry());
    s.main->showMaximized();
}

F_MainScreen* MainScreen() {
    return Current().main;
}

F_MainProgramStart* StartWindow() {
    return Current().start;
}

void RequestClose() {
    Session& s = Current();
    // Set before the dialogs are cancelled, so that code resuming after one, such as ShowLogin(),
    // already sees the close as pending.
    switches::CloseRequested() = true;
    AnswerDialogsAsCancel(true);
    if (s.main && s.main->FirstSizingDone && !s.main->Opening()) s.main->CloseFromOutside();
}

bool ClosePending() {
    return switches::CloseRequested();
}

void EndBeforeMainScreen() {
    Mod_TQ7000::fnc_DisconnectAll();
    Mod_Database::fnc_DBClose();
    EndProgram(0);
}

void ResetSession() {
    Session& s = Current();
    delete s.start.data();
    delete s.main.data();
    s.lock.reset();
    switches::CloseRequested() = false;
    AnswerDialogsAsCancel(false);
}

}  // namespace shell
