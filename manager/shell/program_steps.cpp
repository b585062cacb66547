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

QString LoginLabelText() {
    const auto& texts = Mod_LanguageTable::LanguageTable();
    const bool master = LoginPrivilege() == QLatin1String("Master");
    return texts[13] + QStringLiteral(" : ") + texts[master ? 104 : 103] + QStringLiteral(" (") +
           LoginName() + u')';
}

void ProgramSteps::ShowLogin(F_MainScreen& window) {
    F_MainLogin login(&window);
    // A close request answers the window as cancelled; the close sequence then ends the run.
    if (login.exec() == QDialog::Rejected && !ClosePending()) EndProgram(0);
}

void ProgramSteps::WriteLoginLabel(F_MainScreen& window) {
    window.LabelLogIn->setText(LoginLabelText());
    window.controls->FitLabels();
}

void ProgramSteps::setTreeView(F_MainScreen& window) {
    BuildMenuTree(*window.treeMenu, LoginPrivilege() == QLatin1String("Master"), Setup());
}

void ProgramSteps::ShowSetConfig() {
    F_SetConfig form;
    form.exec();
}

void ProgramSteps::LoadAlarmPanel(F_MainScreen& window) {
    main_window_ = &window;
    if (!panel_alarm_) {
        panel_alarm_ = new F_PanelAlarm(CurrentEvent(), FireAlarmLatched(), nullptr, &window);
        panel_alarm_->show();
        panel_alarm_->hide();
    }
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

void ProgramSteps::LoadPanelServer(F_MainScreen& window) {
    if (panel_server_) return;
    monitor::ClientServerOptions options = F_PanelServer::OptionsFromSetup();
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
    Window form(&window);
    form.exec();
}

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

void OpenCommunication(F_MainScreen& window) {
    F_SetCommunication form([] { EndProgram(0); }, &window);
    form.exec();
}

using enum MenuWhen;
using enum MenuOpener;

// key, parent, text1, text2, fixed caption, image, shown when, opener, needs users, form.
constexpr MenuEntry kMenu[] = {
    {"root", nullptr, 0, 0, "Tolvane", 8, Always, None, false, nullptr},
    {"A00", "root", 103, 0, nullptr, 1, Always, None, false, nullptr},
    {"A01", "A00", 101, 0, nullptr, 2, Master, Form, false, OpenUserEditor},
    {"A04", "A00", 41, 0, nullptr, 2, Master, Form, true, OpenUserSend},
    {"A02", "A00", 58, 0, nullptr, 2, Master, Form, false, RunForm<F_SetUserExcel>},
    {"A03", "A00", 103, 52, nullptr, 2, Always, Form, true, RunForm<F_PrintUser>},
    {"A05", "A00", 60, 0, nullptr, 2, Always, Form, true, OpenUserList},
    {"A06", "A00", 0, 0, "사용자별 최종출입", 2, Inter12, Form, true, OpenLastEvents},
    {"B00", "root", 155, 0, nullptr, 3, Always, None, false, nullptr},
    {"B01", "B00", 155, 52, nullptr, 2, Always, Form, false, RunForm<F_PrintEvent>},
    {"B02", "B00", 59, 0, nullptr, 2, Always, Form, false, RunForm<F_ViewAccess>},
    {"B03", "B00", 249, 0, nullptr, 2, Always, Form, true, RunForm<F_TAttendance>},
    {"B04", "B00", 250, 0, nullptr, 2, Always, Form, true, RunForm<F_TSAAttendance>},
    {"C00", "root", 83, 0, nullptr, 4, TreeZero, None, false, nullptr},
    {"C01", "C00", 188, 0, nullptr, 2, TreeZero, Form, false, OpenMap},
    {"C02", "C00", 190, 0, nullptr, 2, TreeZero, StatePanel, false, nullptr},
    {"C03", "C00", 191, 0, nullptr, 2, TreeZero, Form, true, RunForm<F_PanelInOut>},
    {"C04", "C00", 300, 0, nullptr, 2, TreeZeroClient, ClientMonitor, false, nullptr},
    {"D00", "root", 42, 0, nullptr, 5, TreeZeroMaster, None, false, nullptr},
    {"D01", "D00", 43, 0, nullptr, 2, TreeZeroMaster, SetConfig, false, nullptr},
    {"D02", "D00", 45, 0, nullptr, 2, TreeZeroMaster, Form, false, OpenCommunication},
    {"D03", "D00", 44, 0, nullptr, 2, TreeZeroMaster, Form, false, RunForm<F_SetController>},
    {"E00", "root", 193, 0, nullptr, 9, TreeZeroMaster, None, false, nullptr},
    {"E01", "E00", 57, 0, nullptr, 2, TreeZeroMaster, Form, false, RunForm<F_SetSystemManagement>},
    {"E02", "E00", 177, 42, nullptr, 2, TreeZeroMaster, Form, false, RunForm<F_SetHoliday>},
    {"E03", "E00", 47, 0, nullptr, 2, TreeZeroMaster, Form, false, RunForm<F_SetTimezone>},
    {"E04", "E00", 174, 0, nullptr, 2, TreeZeroMaster, Form, false, RunForm<F_SetSpecialFunction>},
};

}  // namespace

std::span<const MenuEntry> MenuTable() {
    return kMenu;
}

void ProgramSteps::OpenMenuForm(F_MainScreen& window, const QString& key) {
    if (const MenuEntry* leaf = FindMenuLeaf(key); leaf && leaf->open) leaf->open(window);
}

}  // namespace shell
