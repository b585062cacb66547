// F_PanelInOutSet: the buildings, departments and rooms of the in/out panel with their IN and
// OUT readers, one tab per level; each Save stores the shown tab and rebuilds the panel.
#pragma once

#include <QDialog>
#include <array>

#include "config/mod_userinoutinifile.h"

class F_PanelInOut;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QWidget;

class F_PanelInOutSet : public QDialog {
    Q_OBJECT

  public:
    // panel: the open in/out panel that rebuilds after each Save; null for none.
    explicit F_PanelInOutSet(F_PanelInOut* panel = nullptr);

    void DisplayAll();

    template <typename T>
    using Rows = std::array<T*, kInOutPlaces + 1>;  // index 0 unused

    QTabWidget* SSTabSettings = nullptr;
    std::array<QWidget*, 3> TabPanel{};     // SSPanel_Building, SSPanel_Department, SSPanel_Room
    std::array<QPushButton*, 4> cmdSave{};  // index 1 to 3
    QComboBox* CboBldgTotalBldg = nullptr;
    QComboBox* CboDeptSelectBldg = nullptr;
    QComboBox* CboRoomSelectBldg = nullptr;
    QComboBox* CboRoomSelectDept = nullptr;
    Rows<QComboBox> CboBldgTotalDept{}, CboDeptTotalRoom{};
    Rows<QLineEdit> txtBldgName{}, txtDeptName{}, txtRoomName{};
    // Per level: IN controller, IN key, OUT controller, OUT key.
    std::array<Rows<QComboBox>, 4> CboBldgReader{}, CboDeptReader{}, CboRoomReader{};

    int EditBldg = 1;
    int EditDept = 1;

  private:
    void Form_Load();
    void SSTabSettings_Click();
    void CboDeptSelectBldg_Click();
    void CboRoomSelectBldg_Click();
    void CboRoomSelectDept_Click();
    void cmdSave_Click(int index);
    QWidget* MakeTab(int level);

    F_PanelInOut* panel_;
    // Rows of each tab, so that a count shows or hides them (the number labels stay).
    std::array<std::array<std::array<QWidget*, 6>, kInOutPlaces + 1>, 3> row_widgets_{};
};
