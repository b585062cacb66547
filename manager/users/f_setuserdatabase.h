// F_SetUserDatabase: the user editor. Shows the users of UserTable one at a time, steps through
// them, adds, edits and deletes users and starts the fingerprint enrolment program.
#pragma once

#include <QDialog>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>

#include "config/device_wait.h"
#include "users/user_editing.h"

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;

class F_SetUserDatabase : public DeviceWindow {
    Q_OBJECT

  public:
    enum class Mode { Browse, New, Edit };

    explicit F_SetUserDatabase(UserEditing::EditorLinks links = {}, QWidget* parent = nullptr);
    // Refused while OK hashes a password.
    void reject() override;

    // Fills and enables every control from the mode and the position.
    void DisplayAll();
    // The user search's jump to a position found in the table.
    void MoveBySearch(int16_t index);

    int16_t CurrentIndex() const { return current_; }
    Mode EditorMode() const { return mode_; }

    // The file dialog of the photo picker (folder, filter); tests answer it.
    std::function<QString(QWidget*, const QString&, const QString&)> PhotoDialog;
    // Opens the user search; tests replace it.
    std::function<void()> OpenUserSearch;

    QLineEdit *TextFirstName = nullptr, *TextSecondName = nullptr, *TextLastName = nullptr;
    QLineEdit* MaskEdUserID = nullptr;
    QComboBox* ComboUserClass = nullptr;
    QLineEdit *TextLoginID = nullptr, *TextLoginPassword = nullptr;
    QLineEdit* TextCardID = nullptr;
    QComboBox* ComboCardType = nullptr;
    QLineEdit* TextFacility = nullptr;
    QComboBox *ComboCardATT = nullptr, *ComboTimeZone1 = nullptr, *ComboTimeZone2 = nullptr,
              *ComboUserMode = nullptr, *ComboReaccessLimittime = nullptr;
    QLineEdit *TextCompanyID = nullptr, *TextDepartment = nullptr, *TextPosition = nullptr,
              *TextTelOffice = nullptr;
    QDateEdit *DTPickerEngaged = nullptr, *DTPickerPromoted = nullptr, *DTPickerRetired = nullptr;
    QLineEdit *TextLicense1 = nullptr, *TextLicense2 = nullptr, *TextLicense3 = nullptr,
              *TextEMail = nullptr, *TextPhoto = nullptr;
    QLabel* ImagePhoto = nullptr;
    QComboBox *ComboSex = nullptr, *ComboMarried = nullptr;
    QLineEdit *TextResidentNo = nullptr, *TextTelHome = nullptr, *TextTelMobile = nullptr,
              *TextCarNumber = nullptr, *TextPostalCode = nullptr, *TextAddress = nullptr;
    QPushButton *cmdDupleUserID = nullptr, *cmdDupleCardID = nullptr, *cmdDupleCompanyID = nullptr,
                *cmdPhotoSearch = nullptr;
    QPushButton *cmdNew = nullptr, *cmdEdit = nullptr, *cmdDelete = nullptr, *cmdOK = nullptr,
                *cmdCancel = nullptr;
    QPushButton *cmdPreEnd = nullptr, *cmdPre10 = nullptr, *cmdPre1 = nullptr, *cmdNext1 = nullptr,
                *cmdNext10 = nullptr, *cmdNextEnd = nullptr;
    QLabel* lblStatus = nullptr;
    QPushButton *cmdUserSearch = nullptr, *cmdExit = nullptr;
    std::array<QPushButton*, 2> cmdGetFP{};
    QTabWidget* SSTab1 = nullptr;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void Build();
    void FillLists();
    void Fill(const UserEditing::UserRecord& record);
    UserEditing::UserRecord NewUserDefaults() const;
    // The window's values over the record shown, which keeps what no control matches.
    UserEditing::UserRecord FromWindow() const;
    void ShowPhoto(const QString& path);
    void SetEditing(bool on);
    void GoTo(int index);

    void cmdNew_Click();
    void cmdEdit_Click();
    void cmdCancel_Click();
    void cmdOK_Click();
    void cmdDelete_Click();
    void cmdDuple_Click(UserEditing::Duplicate kind);
    void cmdGetFP_Click(int index);
    void cmdPhotoSearch_Click();
    void Label1_DblClick();
    bool DuplicatedErrorCheck(UserEditing::Duplicate kind) const;
    // What OK refuses before a save (duplicates, no name, a full table), said; false for none.
    bool SaveRefused() const;
    // Why the value of `kind` is refused, naming the field and the range a card type takes;
    // empty when it is usable.
    QString Refusal(UserEditing::Duplicate kind) const;
    void MaskEdUserID_Change();

    UserEditing::EditorLinks links_;
    Mode mode_ = Mode::Browse;
    bool hashing_ = false;
    int16_t current_ = 0;
    UserEditing::UserRecord shown_;
    // The login and password a new user was proposed, while the operator leaves them so.
    QString proposed_login_;
};
