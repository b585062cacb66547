// F_SetSystemManagement ("Door Control"): one setting, counter or the clock of one controller,
// read or set directly on its device control, without acquiring it.
#pragma once

#include <QDialog>

#include "config/device_wait.h"

class QComboBox;
class QLabel;
class QPushButton;

class F_SetSystemManagement : public DeviceWindow {
    Q_OBJECT

  public:
    explicit F_SetSystemManagement(QWidget* parent = nullptr);

    QComboBox* Combo3 = nullptr;   // controllers, position k = controller k
    QComboBox* Combo2 = nullptr;   // parameters
    QComboBox* CboTime = nullptr;  // values of the chosen parameter
    QLabel* LableOperation = nullptr;
    QPushButton* cmdMode2 = nullptr;  // Get
    QPushButton* cmdMode3 = nullptr;  // Set
    QPushButton* cmdExit = nullptr;

  private:
    void Form_Load();
    void Combo2_Click();
    void cmdMode2_Click();
    void cmdMode3_Click();
    // False, after its message, when no controller or no parameter is chosen.
    bool Chosen();
};
