// F_MainLogin: the operator login from the user table, shown at start-up and at every lock and
// unlock of the main window. Without any master who can log in it lets everybody in as "Master"
// after a second, without a password. A password is checked off the window's thread, the window
// answering meanwhile.
#pragma once

#include <QDialog>
#include <QTimer>
#include <cstdint>

class QLabel;
class QLineEdit;
class QPushButton;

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
    QTimer TimerDelay1000;
    int16_t AutoCloseTicks = 0;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    bool loaded_ = false;
    bool no_master_ = false;
    bool checking_ = false;
};

namespace shell {

// The first user (1 to the user count, table order) whose login ID equals `id` and whose
// password matches `password`, both exactly; 0 when none does. "None" and an empty ID match
// nobody. The passwords are checked off the window's thread while window events run; a user
// found is taken only when still in the table as checked.
int FindLoginUser(const QString& id, const QString& password);

}  // namespace shell
