/*
 * Carries out the start-up steps of the main window and holds the table that ties menu keys to
 * their texts, images, conditions and openers. The side windows (alarm panel, client monitor,
 * door-open server) are created once, shown and hidden again, and then kept in weak pointers while
 * the main window owns them as parent. Menu forms are instead built on the stack, run modally and
 * destroyed on return, apart from the map, which OpenMapPanel handles. The login has to come
 * before the label and the tree, because both read the privilege of the operator logged in.
 */
#include "shell/program_steps.h"

#include <QLabel>

#include "attendance/f_tattendance.h"
#include "attendance/f_tsaattendance.h"
#include "config/mod_languagetable.h"
#include "config/setup_config.h"
#include "controllers/f_setcommunication.h"
#include "controllers/f_setcontroller.h"
#include "controllers/f_setholiday.h"
#include "controllers/f_setspecialfunction.h"
#include "controllers/f_setsystemmanagement.h"
#include "controllers/f_settimezone.h"
#include "engine/event_engine.h"
#include "history/f_printevent.h"
#include "history/f_viewaccess.h"
#include "history/f_wvuserlastevent.h"
#include "integration/dooropen_database.h"
#include "integration/form_kiosk.h"
#include "integration/mod_process.h"
#include "mainscreen/f_panelstate.h"
#include "mainscreen/main_controls.h"
#include "monitor/f_panelalarm.h"
#include "monitor/f_panelinout.h"
#include "monitor/f_panelserver.h"
#include "shell/f_mainlogin.h"
#include "shell/f_mainscreen.h"
#include "shell/f_setconfig.h"
#include "shell/menu_tree.h"
#include "shell/program_end.h"
#include "shell/program_jobs.h"
#include "shell/program_panels.h"
#include "shell/program_seams.h"
#include "shell/program_state.h"
#include "shell/session.h"
#include "transfer/f_usersend.h"
#include "users/f_printuser.h"
#include "users/f_setuserdatabase.h"
#include "users/f_setuserexcel.h"
#include "users/f_viewuserlist.h"

namespace shell {

// Privileges are compared as exact text: "Master" picks text 104, and any other value, an empty
// one included, picks text 103. Text 13 stands before the colon and the operator's name goes in
// the brackets.
QString LoginLabelText() {
    const auto& texts = Mod_LanguageTable::LanguageTable();
    const bool master = LoginPrivilege() == QLatin1String("Master");
    return texts[13] + QStringLiteral(" : ") + texts[master ? 104 : 103] + QStringLiteral(" (") +
           LoginName() + u')';
}

// exec() runs its own event loop, so a close request can arrive while the login is open. That is
// why ClosePending() is read only after exec() returns: a rejection by the operator ends the
// program here, and one caused by a close request leaves the ending to the close sequence.
void ProgramSteps::ShowLogin(F_MainScreen& window) {
    F_MainLogin login(&window);
    // A close request answers the window as cancelled; the close sequence then ends the run.
    if (login.exec() == QDialog::Rejected && !ClosePending()) EndProgram(0);
}

// The text is set before FitLabels() so that the fitting works on the new name, not the previous
// one.
void ProgramSteps::WriteLoginLabel(F_MainScreen& window) {
    window.LabelLogIn->setText(LoginLabelText());
    window.controls->FitLabels();
}

// The tree depends on the privilege and the setup at the moment of the call, so it must be built
// again after either changes. The privilege test is the same one LoginLabelText() uses; keep the
// two in step.
void ProgramSteps::setTreeView(F_MainScreen& window) {
    BuildMenuTree(*window.treeMenu, LoginPrivilege() == QLatin1String("Master"), Setup());
}

void ProgramSteps::ShowSetConfig() {
    F_SetConfig form;
    form.exec();
}

// May be called again: the main window is noted and the state panel's callback set on each call,
// but the alarm panel is created only while none exists. The weak pointer becomes null when the
// main window deletes the panel, so a later main window gets a new one.
void ProgramSteps::LoadAlarmPanel(F_MainScreen& window) {
    main_window_ = &window;
    if (!panel_alarm_) {
        panel_alarm_ = new F_PanelAlarm(CurrentEvent(), FireAlarmLatched(), nullptr, &window);
        panel_alarm_->show();
        panel_alarm_->hide();
    }
    // The callback looks the panel up each time it runs, so it returns null once the panel is gone
    // instead of a stale pointer. It captures this object by address, which must therefore outlive
    // the callback.
    window.statePanel->alarmPanel = [this] { return AlarmPanel(); };
}

QWidget* ProgramSteps::AlarmPanel() {
    return panel_alarm_;
}

F_PanelAlarm* ProgramSteps::PanelAlarm() const {
    return panel_alarm_;
}

QWidget* ProgramSteps::MainWindow() const {
    return main_window_;
}

void ProgramSteps::fnc_ReadConnIni() {
    Mod_Process::fnc_ReadConnIni();
}

// Does nothing while a monitor window exists, so panel_server_port has to be set before the first
// call; a later change has no effect on the running window.
void ProgramSteps::LoadPanelServer(F_MainScreen& window) {
    if (panel_server_) return;
    monitor::ClientServerOptions options = F_PanelServer::OptionsFromSetup();
    // Overrides whatever port the setup options carry.
    options.port = panel_server_port;
    panel_server_ = new F_PanelServer(&window, options);
    panel_server_->show();
    panel_server_->hide();
}

QWidget* ProgramSteps::ClientMonitor() {
    return panel_server_;
}

F_PanelServer* ProgramSteps::PanelServer() const {
    return panel_server_;
}

// The database step comes before the window because the window is given the same path and works on
// that database. Like the monitor's port, kiosk_port_text replaces the one from the setup and
// counts only if set before the window is created.
void ProgramSteps::StartKiosk(F_MainScreen& window) {
    if (kiosk_) return;
    dooropen::fnc_DBableCreation(KioskDatabasePath(), QStringLiteral("ALL"));
    KioskOptions options = form_kiosk::OptionsFromSetup(KioskDatabasePath());
    options.port_text = kiosk_port_text;
    kiosk_ = new form_kiosk(window.Engine(), options, &window);
    kiosk_->show();
    kiosk_->hide();
}

QWidget* ProgramSteps::Kiosk() {
    return kiosk_;
}

namespace {

// The menu's modal forms that take only their parent.
template <class Window>
void RunForm(F_MainScreen& window) {
    // Each instantiation is an ordinary function with the signature the menu table stores, so a
    // form whose constructor takes just the parent needs no opener of its own.
    // RunForm<F_SetHoliday>, for example, is the opener of key E02.
    Window form(&window);
    form.exec();
}

// The links hold a pointer to the engine's event and a callback that refers to the engine. Both
// stay valid because exec() blocks until the form is done. Seams().site is dereferenced here and
// in the two openers below, so it must be set before the menu is used.
void OpenUserEditor(F_MainScreen& window) {
    EventEngine& engine = window.Engine();
    const UserEditing::EditorLinks links{
        &engine.Event(),
        [&engine] {
            RouteUserDeleteEvent(engine, QStringLiteral("F_SetUserDatabase - Delete_err"));
        },
        *Seams().site};
    F_SetUserDatabase form(links, &window);
    form.exec();
}

void OpenUserSend(F_MainScreen& window) {
    F_UserSend form(window.Engine(), *Seams().site, &window);
    form.exec();
}

void OpenUserList(F_MainScreen& window) {
    F_ViewUserList form(*Seams().site, &window);
    form.exec();
}

// The form shares the engine's own event record, and its delete callback goes through
// RouteUserDeleteEvent with a text naming this form, which tells it apart from the user editor's.
void OpenLastEvents(F_MainScreen& window) {
    EventEngine& engine = window.Engine();
    F_WVUserLastEvent form(
        engine.Event(),
        [&engine] {
            RouteUserDeleteEvent(engine, QStringLiteral("F_WVUserLastEvent - Delete_err"));
        },
        &window);
    form.exec();
}

void OpenMap(F_MainScreen& window) {
    OpenMapPanel(&window);
}

// The form receives the program's end as a callback, so it can end the run without knowing about
// the shell.
void OpenCommunication(F_MainScreen& window) {
    F_SetCommunication form([] { EndProgram(0); }, &window);
    form.exec();
}

using enum MenuWhen;
using enum MenuOpener;

// Fields left out keep the defaults of MenuEntry.
constexpr MenuEntry kMenu[] = {
    {.key = "root", .fixed = "Tolvane", .image = 8},
    {.key = "A00", .parent = "root", .text1 = 103, .image = 1},
    {.key = "A01",
     .parent = "A00",
     .text1 = 101,
     .image = 2,
     .when = Master,
     .opener = Form,
     .open = OpenUserEditor},
    {.key = "A04",
     .parent = "A00",
     .text1 = 41,
     .image = 2,
     .when = Master,
     .opener = Form,
     .needs_users = true,
     .open = OpenUserSend},
    {.key = "A02",
     .parent = "A00",
     .text1 = 58,
     .image = 2,
     .when = Master,
     .opener = Form,
     .open = RunForm<F_SetUserExcel>},
    {.key = "A03",
     .parent = "A00",
     .text1 = 103,
     .text2 = 52,
     .image = 2,
     .opener = Form,
     .needs_users = true,
     .open = RunForm<F_PrintUser>},
    {.key = "A05",
     .parent = "A00",
     .text1 = 60,
     .image = 2,
     .opener = Form,
     .needs_users = true,
     .open = OpenUserList},
    {.key = "A06",
     .parent = "A00",
     .fixed = "사용자별 최종출입",
     .image = 2,
     .when = Inter12,
     .opener = Form,
     .needs_users = true,
     .open = OpenLastEvents},
    {.key = "B00", .parent = "root", .text1 = 155, .image = 3},
    {.key = "B01",
     .parent = "B00",
     .text1 = 155,
     .text2 = 52,
     .image = 2,
     .opener = Form,
     .open = RunForm<F_PrintEvent>},
    {.key = "B02",
     .parent = "B00",
     .text1 = 59,
     .image = 2,
     .opener = Form,
     .open = RunForm<F_ViewAccess>},
    {.key = "B03",
     .parent = "B00",
     .text1 = 249,
     .image = 2,
     .opener = Form,
     .needs_users = true,
     .open = RunForm<F_TAttendance>},
    {.key = "B04",
     .parent = "B00",
     .text1 = 250,
     .image = 2,
     .opener = Form,
     .needs_users = true,
     .open = RunForm<F_TSAAttendance>},
    {.key = "C00", .parent = "root", .text1 = 83, .image = 4, .when = TreeZero},
    {.key = "C01",
     .parent = "C00",
     .text1 = 188,
     .image = 2,
     .when = TreeZero,
     .opener = Form,
     .open = OpenMap},
    {.key = "C02",
     .parent = "C00",
     .text1 = 190,
     .image = 2,
     .when = TreeZero,
     .opener = StatePanel},
    {.key = "C03",
     .parent = "C00",
     .text1 = 191,
     .image = 2,
     .when = TreeZero,
     .opener = Form,
     .needs_users = true,
     .open = RunForm<F_PanelInOut>},
    {.key = "C04",
     .parent = "C00",
     .text1 = 300,
     .image = 2,
     .when = TreeZeroClient,
     .opener = ClientMonitor},
    {.key = "D00", .parent = "root", .text1 = 42, .image = 5, .when = TreeZeroMaster},
    {.key = "D01",
     .parent = "D00",
     .text1 = 43,
     .image = 2,
     .when = TreeZeroMaster,
     .opener = SetConfig},
    {.key = "D02",
     .parent = "D00",
     .text1 = 45,
     .image = 2,
     .when = TreeZeroMaster,
     .opener = Form,
     .open = OpenCommunication},
    {.key = "D03",
     .parent = "D00",
     .text1 = 44,
     .image = 2,
     .when = TreeZeroMaster,
     .opener = Form,
     .open = RunForm<F_SetController>},
    {.key = "E00", .parent = "root", .text1 = 193, .image = 9, .when = TreeZeroMaster},
    {.key = "E01",
     .parent = "E00",
     .text1 = 57,
     .image = 2,
     .when = TreeZeroMaster,
     .opener = Form,
     .open = RunForm<F_SetSystemManagement>},
    {.key = "E02",
     .parent = "E00",
     .text1 = 177,
     .text2 = 42,
     .image = 2,
     .when = TreeZeroMaster,
     .opener = Form,
     .open = RunForm<F_SetHoliday>},
    {.key = "E03",
     .parent = "E00",
     .text1 = 47,
     .image = 2,
     .when = TreeZeroMaster,
     .opener = Form,
     .open = RunForm<F_SetTimezone>},
    {.key = "E04",
     .parent = "E00",
     .text1 = 174,
     .image = 2,
     .when = TreeZeroMaster,
     .opener = Form,
     .open = RunForm<F_SetSpecialFunction>},
};

}  // namespace

// The span points at a constant with static storage, so it and pointers to its entries stay valid
// for the whole run. A new entry needs a key of its own and, as parent, the key of its group, as
// A01 names A00 and A00 names root.
std::span<const MenuEntry> MenuTable() {
    return kMenu;
}

// A key with no leaf, or a leaf with no open function, is ignored. C02, C04 and D01 name another
// opener and give no function. For A02 the entry's function is RunForm<F_SetUserExcel>, and the
// call returns when that form closes. The method itself tests neither the entry's condition nor
// needs_users.
void ProgramSteps::OpenMenuForm(F_MainScreen& window, const QString& key) {
    if (const MenuEntry* leaf = FindMenuLeaf(key); leaf && leaf->open) leaf->open(window);
}

}  // namespace shell
