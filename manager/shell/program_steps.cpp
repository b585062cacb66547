#include "shell/program_steps.h"

#include <QLabel>
#include <map>
#include <utility>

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

template <class Form, class... Args>
void RunForm(Args&&... args) {
    Form form(std::forward<Args>(args)...);
    form.exec();
}

using MenuOpener = void (*)(F_MainScreen&);

// One opener per menu key; a key without one is a group or a window not in this build.
const std::map<QString, MenuOpener>& MenuOpeners() {
    static const std::map<QString, MenuOpener> openers{
        {QStringLiteral("A01"),
         [](F_MainScreen& window) {
             EventEngine& engine = window.Engine();
             const UserEditing::EditorLinks links{
                 &engine.Event(), [&engine] { engine.Router().SystemEvent_UserDeleteLevel(); },
                 *Seams().site};
             RunForm<F_SetUserDatabase>(links, &window);
         }},
        {QStringLiteral("A02"), [](F_MainScreen& window) { RunForm<F_SetUserExcel>(&window); }},
        {QStringLiteral("A03"), [](F_MainScreen& window) { RunForm<F_PrintUser>(&window); }},
        {QStringLiteral("A04"),
         [](F_MainScreen& window) {
             RunForm<F_UserSend>(window.Engine(), *Seams().site, &window);
         }},
        {QStringLiteral("A05"),
         [](F_MainScreen& window) { RunForm<F_ViewUserList>(*Seams().site, &window); }},
        {QStringLiteral("A06"),
         [](F_MainScreen& window) {
             EventEngine& engine = window.Engine();
             RunForm<F_WVUserLastEvent>(
                 engine.Event(), [&engine] { engine.Router().SystemEvent_UserDeleteLevel(); },
                 &window);
         }},
        {QStringLiteral("B01"), [](F_MainScreen& window) { RunForm<F_PrintEvent>(&window); }},
        {QStringLiteral("B02"), [](F_MainScreen& window) { RunForm<F_ViewAccess>(&window); }},
        {QStringLiteral("B03"), [](F_MainScreen& window) { RunForm<F_TAttendance>(&window); }},
        {QStringLiteral("B04"), [](F_MainScreen& window) { RunForm<F_TSAAttendance>(&window); }},
        {QStringLiteral("C01"), [](F_MainScreen& window) { OpenMapPanel(&window); }},
        {QStringLiteral("C03"), [](F_MainScreen& window) { RunForm<F_PanelInOut>(&window); }},
        {QStringLiteral("D02"),
         [](F_MainScreen& window) { RunForm<F_SetCommunication>([] { EndProgram(0); }, &window); }},
        {QStringLiteral("D03"), [](F_MainScreen& window) { RunForm<F_SetController>(&window); }},
        {QStringLiteral("E01"),
         [](F_MainScreen& window) { RunForm<F_SetSystemManagement>(&window); }},
        {QStringLiteral("E02"), [](F_MainScreen& window) { RunForm<F_SetHoliday>(&window); }},
        {QStringLiteral("E03"), [](F_MainScreen& window) { RunForm<F_SetTimezone>(&window); }},
        {QStringLiteral("E04"),
         [](F_MainScreen& window) { RunForm<F_SetSpecialFunction>(&window); }},
    };
    return openers;
}

}  // namespace

void ProgramSteps::OpenMenuForm(F_MainScreen& window, const QString& key) {
    const auto& openers = MenuOpeners();
    if (auto it = openers.find(key); it != openers.end()) it->second(window);
}

}  // namespace shell
