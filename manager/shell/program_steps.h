// The program's own start-up and opening steps: the operator login and its label, the menu
// tree, and the general settings window after a failed SQL Server connection.
#pragma once

#include "shell/main_screen_steps.h"

namespace shell {

class ProgramSteps : public MainScreenSteps {
  public:
    // Cancel ends the program at once: nothing has been read from a terminal yet.
    void ShowLogin(F_MainScreen& window) override;
    void WriteLoginLabel(F_MainScreen& window) override;
    void setTreeView(F_MainScreen& window) override;
    void ShowSetConfig() override;
    // The user editor (A01), the user transfer screen (A04) and the controller windows of the
    // menu (D02 controller list, D03 controller service, E01 device parameters, E02 holidays, E03
    // time zones, E04 special functions); the other leaves' forms do not exist here.
    void OpenMenuForm(F_MainScreen& window, const QString& key) override;
};

// "LogIn : Master (Ann Lee)" for the operator logged in last.
QString LoginLabelText();

}  // namespace shell
