#include "shell/program_steps.h"

#include <QLabel>

#include "config/mod_languagetable.h"
#include "config/setup_config.h"
#include "controllers/f_setholiday.h"
#include "controllers/f_setspecialfunction.h"
#include "controllers/f_settimezone.h"
#include "mainscreen/main_controls.h"
#include "shell/f_mainlogin.h"
#include "shell/f_mainscreen.h"
#include "shell/f_setconfig.h"
#include "shell/menu_tree.h"
#include "shell/program_end.h"
#include "shell/program_seams.h"
#include "shell/program_state.h"
#include "shell/session.h"
#include "users/f_printuser.h"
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

void ProgramSteps::OpenMenuForm(F_MainScreen& window, const QString& key) {
    if (key == QLatin1String("E02")) {
        F_SetHoliday form(&window);
        form.exec();
    } else if (key == QLatin1String("E03")) {
        F_SetTimezone form(&window);
        form.exec();
    } else if (key == QLatin1String("E04")) {
        F_SetSpecialFunction form(&window);
        form.exec();
    } else if (key == QLatin1String("A02")) {
        F_SetUserExcel form(&window);
        form.exec();
    } else if (key == QLatin1String("A03")) {
        F_PrintUser form(&window);
        form.exec();
    } else if (key == QLatin1String("A05")) {
        F_ViewUserList form(Seams().panels ? *Seams().panels : NoEventPanels(), &window);
        form.exec();
    }
}

}  // namespace shell
