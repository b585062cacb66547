// F_UserSend: the user transfer screen. Ticked users go to ticked controllers (Enroll User),
// are removed from them (Delete User, Delete All User) or read back (Receive User); with the
// site options the user list can show the site's pending requests instead (cmdView).
#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <unordered_map>

#include "config/device_wait.h"
#include "data/controller_hold.h"
#include "data/enroll_record.h"
#include "transfer/received_user.h"
#include "transfer/user_data_ahead.h"
#include "transfer/user_data_load.h"

class EventEngine;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QKeyEvent;
class QResizeEvent;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSqlRecord;
class QTreeWidget;
class QTimer;
class QTreeWidgetItem;
class SiteLink;

class F_UserSend : public DeviceWindow {
    Q_OBJECT

  public:
    // Events are routed through engine; the mobile-card requests are carried out by jobs.
    F_UserSend(EventEngine& engine, SiteLink& site, QWidget* parent = nullptr);

    // Refills the user list from the user table through the filters.
    void UserListDisplayAll();
    // Colours, counters and the buttons' states from the ticks.
    void SelectStatusDisplay();
    // 0 locks the screen for a run; 1 unlocks it.
    void AllButtonEnabled(int state);
    // True from a run's confirmation to its end.
    bool Running() const { return running_; }

    // The user list's columns, by position.
    enum UserColumn { kUserID, kFinger, kName, kCard, kDept, kPosition };
    // The controller list's columns.
    enum ControllerColumn { kNo, kID, kControllerName, kUserResult };

    QPushButton* cmdEnrollUser = nullptr;
    QPushButton* cmdDeleteUser = nullptr;
    QPushButton* cmdDeleteAll = nullptr;
    QPushButton* cmdGetUser = nullptr;
    QPushButton* cmdView = nullptr;
    QPushButton* cmdExit = nullptr;
    QLabel* LabelStatusUp = nullptr;
    QLabel* LabelStatus = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* LabelControllerTotal = nullptr;
    QLabel* Label11 = nullptr;
    QLabel* LabelTotalController = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* LabelUserAtt = nullptr;
    QLabel* Label5 = nullptr;
    QLabel* LabelUserDBTotal = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* LabelUserTotal = nullptr;
    QPushButton* cmdControllerListSelect = nullptr;
    QPushButton* cmdUserListSelect = nullptr;
    QPushButton* cmdFiltering = nullptr;
    QCheckBox* CheckFilterCard = nullptr;
    QCheckBox* CheckFilterFinger = nullptr;
    QTreeWidget* ListController = nullptr;
    QTreeWidget* ListUser = nullptr;
    QGroupBox* SSPanelUserFiltering = nullptr;
    QLineEdit* TextFilterUserIDFrom = nullptr;
    QLineEdit* TextFilterUserIDTo = nullptr;
    QComboBox* ComboFilterDepartment = nullptr;
    QComboBox* ComboFilterPosition = nullptr;
    QLineEdit* TextFilterUserName = nullptr;
    QWidget* pnl_state = nullptr;
    QLabel* lbl_state = nullptr;
    QComboBox* ComboFilterState = nullptr;
    QPushButton* cmdFilterOK = nullptr;
    QPushButton* cmdFilterCancel = nullptr;

    // Per user-list column position: 0 ascending, 1 descending at its last sort.
    std::array<int16_t, 11> ColumnSortOrder{};

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void BuildControls();
    void Form_Load();
    void cmdControllerListSelect_Click();
    void cmdUserListSelect_Click();
    void ListController_ItemCheck();
    void ListUser_ItemCheck();
    void ListUser_ColumnClick(int position);
    void cmdFilterOK_Click();
    void cmdEnrollUser_Click();
    void cmdDeleteUser_Click();
    void cmdDeleteAll_Click();
    void cmdGetUser_Click();
    void cmdView_Click();

    // One ticked controller's pass over the ticked users, held from the first step.
    struct ControllerPass {
        int k;
        int total;  // ticked users of the run
        Mod_TQ7000::HeldController held{k, Mod_TQ7000::Acquisition::Later};
        int done = 0;
        bool anyFailed = false;
        bool lastDone = false;  // the last user handled on it in the run was done
        bool reached = true;    // acquired whenever a user asked for it
        QString error{};        // the device error when not reached
        QStringList missed{};   // the users not done on it
    };
    // NotAcquired ends the controller's pass, EndRun the whole run.
    enum class Outcome { Done, Failed, NotAcquired, EndRun };
    using UserStep = std::function<Outcome(ControllerPass&, QTreeWidgetItem*)>;
    using PassEnd = std::function<void(ControllerPass&, QTreeWidgetItem*)>;
    // step for each ticked user on each ticked controller; after each pass the controller is
    // given back and passEnd sees the pass and its row. button is the run's, told complete
    // unless a step ended the run.
    void RunTickedUsers(QPushButton* button, const UserStep& step, const PassEnd& passEnd);
    Outcome SendUser(ControllerPass& pass, QTreeWidgetItem* row);
    // A user's blocks as built for the first controller of an Enroll User run and sent as they
    // are to the others: the template files are read once per user, not once per controller.
    struct BuiltBlocks : transfer::LoadedUser {
        bool withCard = false;
        bool withFinger = false;
    };
    const BuiltBlocks& BuildOnce(const QString& userID);
    Outcome DeleteUser(ControllerPass& pass, QTreeWidgetItem* row);
    Outcome ReceiveUser(ControllerPass& pass, QTreeWidgetItem* row, transfer::ReceivedFiles& files);
    // A received user as taken in, told on the status line and in the error log once its
    // template files are on disk.
    struct Received {
        QString userID;
        int32_t number = 0;
        transfer::SavedUser saved;
        bool unused = false;  // the controller holds nothing for the user
    };
    Outcome TellReceived(ControllerPass& pass, const Received& received);
    // The received users whose template files are in place, told in order; with all, every
    // one, once the files still waiting are in place too.
    void SettleReceived(ControllerPass& pass, transfer::ReceivedFiles& files, bool all);
    void WriteDuplicateLine(int k, QTreeWidgetItem* row);
    void MarkMemberSent(const QString& userID);
    // The event record filled for a user (or all users) of controller k, then routed.
    void RouteUserEvent(int level, const QString& name, int k, const QString& userID,
                        const QString& userName, const QString& dept, const QString& desc);
    void ShowMobileRequests();
    void ShowSiteEnrolments();
    // Rows read from the site database into the user list, each turned into its
    // columns; a row that gives none is left out.
    void ShowSiteRows(const std::optional<std::vector<QSqlRecord>>& rows,
                      const std::function<std::optional<QStringList>(const QSqlRecord&)>& row);
    // The request view could not be read: back to the member list.
    void RequestViewFailed();
    void SortUserList();
    bool Ask(const QString& text, const QString& title);
    // The button's caption + " Complete", and what failed when anything did: `missed` users
    // of `users` (none for Delete All), and a line for each failed controller of `controllers`.
    void Complete(QPushButton* button, int missed = 0, int users = 0,
                  const QStringList& failedControllers = {}, int controllers = 0);
    int TickedUsers() const;
    // "ID (name)" of controller k in status lines and the error log.
    static QString ControllerLine(int k);
    // The completion box's line for controller k, which could not be acquired.
    static QString NotReachedLine(int k, const QString& error);
    // Status-line texts that go beside the device error.
    void AppendStatus(const QString& text);
    // While a run works, the status lines and the bar change with every user: they are painted
    // at most every PollingLoop::kApplyEveryMs, as the main window is while records flow, and
    // not at every change. For the length of a run.
    class PacedRunPaint {
      public:
        explicit PacedRunPaint(F_UserSend& form);
        ~PacedRunPaint();
        PacedRunPaint(const PacedRunPaint&) = delete;
        PacedRunPaint& operator=(const PacedRunPaint&) = delete;

      private:
        F_UserSend& form_;
    };
    void PaintRunStatus();
    std::array<QWidget*, 3> RunStatusWidgets() const;
    void LogRunError(const QString& handler, const QString& description);

    QTimer* paintTimer_ = nullptr;  // paints the run's status while it runs
    EventEngine& engine_;
    SiteLink& site_;
    bool controllerSelectAll_ = true;
    bool userSelectAll_ = true;
    bool running_ = false;
    bool filling_ = false;
    int sortColumn_ = 0;
    bool sortDescending_ = false;
    enrolment::EnrollRecord record_;
    enrolment::UserInfoBlock info_;
    std::unordered_map<QString, BuiltBlocks> built_;  // this run's, up to kBuiltKept users
    BuiltBlocks unkept_;                              // a user built beyond them
    std::optional<transfer::UserDataAhead> ahead_;    // the run's next users, read ahead
    std::deque<Received> received_;                   // waiting for their files, told in order
};
