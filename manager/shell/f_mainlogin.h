// F_MainLogin: the operator login, shown at start-up and at every lock and unlock of the main
// window, checked against the rows of Member as stored at that moment. Without any master who can
// log in it lets everybody in as "Master" after a second, without a password; while the database
// cannot be read it waits with the error and lets nobody in. A password is checked off the
// window's thread, the window answering meanwhile.
#pragma once

#include <QDialog>
#include <QTimer>
#include <cstdint>

class QLabel;
class QLineEdit;
class QPushButton;

namespace members {
struct LoginMasterState;
}

class F_MainLogin : public QDialog {
    Q_OBJECT

  public:
    static constexpr int kAutoCloseMs = 1000;

    explicit F_MainLogin(QWidget* parent = nullptr);

    void Form_Load();
    void cmdOK_Click();
    // Closes the window as rejected; the caller ends the program.
    void cmdCancel_Click();
    void TimerDelay1000_Timer();
    // Refused while a password is checked.
    void reject() override;

    // True when no master who can log in exists and the window closes by itself.
    bool NoMaster() const { return no_master_; }
    // True while OK checks a password.
    bool Checking() const { return checking_; }

    QLineEdit* txtID = nullptr;
    QLineEdit* txtPassword = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;
    QLabel* lblError = nullptr;  // why nobody can log in while the database cannot be read
    QTimer TimerDelay1000;
    int16_t AutoCloseTicks = 0;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    // Waits for the operator, lets everybody in or shows the error, as Member says.
    void Follow(const members::LoginMasterState& state);
    void ShowNoMaster();
    void ShowError(const QString& error);

    bool loaded_ = false;
    bool no_master_ = false;
    bool checking_ = false;
};
