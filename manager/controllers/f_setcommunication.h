// F_SetCommunication: the site's controller list of the communication type in force (TCP/IP or
// serial). OK writes the settings, the controller table and its database table, and ends the
// program; so does a change of type.
#pragma once

#include <QDialog>
#include <QString>
#include <array>
#include <functional>

#include "config/device_wait.h"
#include "controllers/controller_rows.h"

class QCloseEvent;
class QGroupBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTableWidget;

class F_SetCommunication : public DeviceWindow {
    Q_OBJECT

  public:
    // end_program ends the program at once; it is called last, after the database is closed.
    explicit F_SetCommunication(std::function<void()> end_program, QWidget* parent = nullptr);
    ~F_SetCommunication() override;

    void ListDisplay();
    void DataSave();

    // Both handlers act on the grid's selected row (1 to 400).
    void MSHFlexGrid1_DblClick();
    void MSHFlexGrid2_DblClick();

    QTabWidget* SSTab1 = nullptr;
    QTableWidget* MSHFlexGrid1 = nullptr;                                 // TCP/IP
    QTableWidget* MSHFlexGrid2 = nullptr;                                 // serial
    std::array<QLineEdit*, controllers::kTcpipColumns + 1> txtTcpIp{};    // 1 to 6
    std::array<QLineEdit*, controllers::kSerialColumns + 1> txtSerial{};  // 1 to 3
    QPushButton* cmdTcpAdd = nullptr;
    QPushButton* cmdTcpDel = nullptr;
    QPushButton* cmdSerialAdd = nullptr;
    QPushButton* cmdSerialDel = nullptr;
    std::array<QRadioButton*, 3> OptionType{};  // 1 serial, 2 TCP/IP
    QPushButton* cmdUpdate = nullptr;
    QPushButton* cmdCancel = nullptr;

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    // The title bar's close is the Cancel button: refused while Cancel is disabled.
    void closeEvent(QCloseEvent* event) override;

  private:
    QWidget* BuildTab(controllers::CommType type);
    void Form_Load();
    controllers::CommType TypeInForce() const;
    QTableWidget* Grid(controllers::CommType type) const;
    void Add(controllers::CommType type);
    void Delete(controllers::CommType type);
    void EditRow(controllers::CommType type);
    void OptionType_Click(int index);
    void SSTab1_Click();
    void cmdUpdate_Click();
    // Polling off, every controller disconnected, the settings written; the caller writes
    // what it keeps, then EndRun closes the database and ends the program.
    void BeginEnd();
    void EndRun();
    void UnhookWheel();

    std::function<void()> end_program_;
    QGroupBox* Frame3 = nullptr;
    bool switching_ = false;
    int loaded_count_ = 0;  // controllers connected when the form opened
};
