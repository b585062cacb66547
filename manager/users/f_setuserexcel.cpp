#include "users/f_setuserexcel.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSqlDatabase>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <new>
#include <thread>
#include <vector>

#include "config/error_log.h"
#include "config/form_font.h"
#include "config/form_widgets.h"
#include "config/message_box.h"
#include "config/mod_mutilanguage.h"
#include "config/program_folder.h"
#include "data/login_masters.h"
#include "data/member_rows.h"
#include "data/mod_database.h"
#include "data/user_table.h"
#include "data/user_table_db.h"
#include "platform/thread_start.h"
#include "users/user_import.h"
#include "users/workbook_reader.h"

F_SetUserExcel::F_SetUserExcel(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("F_SetUserExcel"));
    // No close box: Exit is the only way out.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);

    Text5 = new QLineEdit(this);
    Text5->setObjectName(QStringLiteral("Text5"));
    Text5->setReadOnly(true);  // the import opens the chosen file, not typed text
    cmdExcelSelect = NamedButton(this, "cmdExcelSelect");
    cmdStart = NamedButton(this, "cmdStart");
    cmdCancel = NamedButton(this, "cmdCancel");
    List1 = new QListWidget(this);
    List1->setObjectName(QStringLiteral("List1"));
    List1->setUniformItemSizes(true);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    TimerDelay1000 = new QTimer(this);
    TimerDelay1000->setObjectName(QStringLiteral("TimerDelay1000"));
    TimerDelay1000->setInterval(1000);
    hashTimer_ = new QTimer(this);
    hashTimer_->setInterval(50);
    connect(hashTimer_, &QTimer::timeout, this, [this] { HashTick(); });

    auto* file = new QHBoxLayout;
    file->addWidget(Text5, 1);
    file->addWidget(cmdExcelSelect);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(ProgressBar1, 1);
    buttons->addWidget(cmdStart);
    buttons->addWidget(cmdCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(file);
    layout->addWidget(List1, 1);
    layout->addLayout(buttons);
    resize(560, 420);

    chooseFile = [this](const QString& folder, const QString& filter) {
        return QFileDialog::getOpenFileName(this, windowTitle(), folder, filter);
    };
    Form_Load();

    connect(cmdExcelSelect, &QPushButton::clicked, this, [this] { cmdExcelSelect_Click(); });
    connect(cmdStart, &QPushButton::clicked, this, [this] { cmdStart_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] {
        if (!importing_) reject();
    });
    connect(TimerDelay1000, &QTimer::timeout, this, [this] { TimerDelay1000_Timer(); });
    // Connected here, on the window's thread: the hashing thread only emits, and what the
    // queued call needs was made before it started.
    connect(this, &F_SetUserExcel::HashingEnded, this, &F_SetUserExcel::HashTick,
            Qt::QueuedConnection);
}

F_SetUserExcel::~F_SetUserExcel() {
    stopHashing_ = true;
    if (hasher_.joinable()) hasher_.join();
}

void F_SetUserExcel::Form_Load() {
    Mod_MutiLanguage::SetLanguage_SetUserExcel(this);
    ApplyFormFont(this);
    cmdStart->setEnabled(false);
}

void F_SetUserExcel::cmdExcelSelect_Click() {
    const QString folder =
        ProgramFolder::Join(ProgramFolder::Get(), QStringLiteral("ExcelUserSheet"));
    const QString chosen = chooseFile(
        folder, QStringLiteral("MS Excel File (*.xls *.XLS *.xlsx *.XLSX);;All Files (*)"));
    if (chosen.isEmpty()) return;
    ExcelFileName = chosen;
    Text5->setText(chosen);
    cmdStart->setEnabled(true);
}

void F_SetUserExcel::cmdStart_Click() {
    if (importing_ || ExcelFileName.isEmpty()) return;
    if (ShowMessage(cmdStart->text() + QStringLiteral(" ?"), QStringLiteral("CONFIRM"),
                    MsgButtons::YesNo, MsgIcon::Question) != MsgAnswer::Yes)
        return;
    importing_ = true;
    SetButtons(false);
    List1->clear();
    // A failure before the first row names no row, not the row of an earlier import.
    ExcelRowIndex.clear();

    try {
        users::WorkbookReader reader;
        // Read on a thread of its own: the window and the servers keep answering meanwhile.
        if (!reader.OpenWhileWindowRuns(ExcelFileName)) return Fail(reader.Error());
        usedRows_ = reader.LastRow();
        if (usedRows_ > users::kMaxWorkbookRows)
            return Fail(QStringLiteral("%1 used rows").arg(usedRows_));
        if (usedRows_ < users::kFirstUserRow)
            return Fail(QStringLiteral("no user rows (%1 used rows)").arg(usedRows_));
        ProgressBar1->setRange(0, usedRows_ - 2);
        ProgressBar1->setValue(0);
        users::WorkbookUsers read = users::ReadWorkbookUsers(reader, [this](int row) {
            ExcelRowIndex = QString::number(row);
            ProgressBar1->setValue(ProgressBar1->value() + 1);
        });
        if (read.failedRow) {
            ExcelRowIndex = QString::number(read.failedRow);
            return Fail(QStringLiteral("row %1: %2").arg(read.failedRow).arg(read.failedWhy),
                        RowIndexText() + u' ' + read.failedWhy);
        }
        rows_ = std::move(read.users);
    } catch (const std::bad_alloc&) {
        // The rows' texts are as long as the workbook makes them.
        rows_.clear();
        return Fail(QStringLiteral("not enough memory to read the workbook"));
    }  // the workbook is closed before the database is touched

    // Asked of Member as stored, as the write asks it: another program copy may have changed it.
    // A read that fails leaves it to the write's own check.
    QSqlDatabase db = Mod_Database::MainConnection();
    std::vector<members::StoredLoginMaster> stored;
    QString unread;
    if (members::StoredLoginMasters(db, stored, unread) &&
        users::RemovesTheLastLoginMaster(rows_, !stored.empty()))
        return RefuseMasters(false);

    // Each hash takes a noticeable time: on a thread of its own, with the bar counting them.
    ProgressBar1->setRange(0, std::max(users::PasswordsToHash(rows_), 1));
    ProgressBar1->setValue(0);
    hashed_ = 0;
    hashDone_ = false;
    stopHashing_ = false;
    hashTimer_->start();
    platform::StartThread(
        hasher_,
        [this] {
            hashOk_ = users::HashPasswords(rows_, &hashed_, &stopHashing_);
            hashDone_ = true;
            // The write follows at once rather than at the bar's next tick: a workbook without
            // passwords would otherwise wait a whole tick for nothing.
            emit HashingEnded();
        },
        [this] {
            // Hashed here, the window would stop answering for as long: nothing is written.
            hashTimer_->stop();
            rows_.clear();
            Fail(QStringLiteral("not enough memory to hash the passwords"));
        });
}

void F_SetUserExcel::HashTick() {
    if (!hashTimer_->isActive()) return;  // the hashing already ended
    ProgressBar1->setValue(std::min(hashed_.load(), ProgressBar1->maximum()));
    if (!hashDone_) return;
    hashTimer_->stop();
    hasher_.join();
    if (stopHashing_) {  // cancelled by the close request: nothing is written
        rows_.clear();
        SetButtons(true);
        importing_ = false;
        emit ImportFinished(false);
        return;
    }
    WriteUsers();
}

void F_SetUserExcel::WriteUsers() {
    users::ImportedUsers rows = std::move(rows_);
    rows_.clear();
    if (!hashOk_) return Fail(QStringLiteral("a password could not be hashed"));
    int failed_row = 0;
    QString error;
    Mod_Database::MasterRefusal refused = Mod_Database::MasterRefusal::None;
    if (!users::ReplaceMembers(rows, failed_row, error, &refused)) {
        if (refused != Mod_Database::MasterRefusal::None)
            return RefuseMasters(refused == Mod_Database::MasterRefusal::OnlyRetired, error);
        if (failed_row) ExcelRowIndex = QString::number(failed_row);
        return Fail(error);
    }
    // The log's many thousand lines are made on this thread, which frees them again with the
    // list: another thread would take fresh memory for them at every import.
    QStringList lines;
    lines.reserve(static_cast<qsizetype>(rows.size()) + 1);
    lines << QStringLiteral("[Delete DataBase] Old DB is deleted (Waiting...)");
    for (const users::ImportedUser& u : rows) lines << users::EnrollLine(u);
    List1->addItems(lines);
    List1->scrollToBottom();

    written_ = std::move(rows);
    ProgressBar1->setRange(0, usedRows_ - 2);
    ProgressBar1->setValue(usedRows_ - 4);
    if (ProgressBar1->value() < ProgressBar1->maximum())
        TimerDelay1000->start();
    else
        Finish();
}

void F_SetUserExcel::TimerDelay1000_Timer() {
    if (ProgressBar1->maximum() > ProgressBar1->value())
        ProgressBar1->setValue(ProgressBar1->value() + 1);
    if (ProgressBar1->value() >= ProgressBar1->maximum() && importing_) Finish();
}

void F_SetUserExcel::Finish() {
    TimerDelay1000->stop();
    List1->addItem(QStringLiteral("[Make DataBase] New DB is made (OK)"));
    List1->scrollToBottom();
    Mod_Database::LoadReplacedMembers(
        written_.size(), [this](size_t i) -> Mod_Database::NewMember& { return written_[i]; });
    written_.clear();
    SetButtons(true);
    importing_ = false;
    // As the user editor says it of a master stored while none can log in.
    const members::UserTable& t = members::Users();
    bool master = false;
    for (int i = 1; i <= t.UserTableCount && !master; ++i)
        master = members::IsMasterClass(t.UserClass[i]);
    if (master && !members::HasLoginMaster(t))
        ShowMessage(members::NoLoginMasterText(), QStringLiteral("CONFIRM"));
    emit ImportFinished(true);
}

void F_SetUserExcel::RefuseMasters(bool only_retired, const QString& detail) {
    const QString why =
        (only_retired ? QStringLiteral("Every master user of the workbook with a login ID and a "
                                       "password is already retired")
                      : QStringLiteral("No master user of the workbook has a login ID and a "
                                       "password")) +
        QStringLiteral(
            ": the import would remove the last master who can log in, and everybody "
            "could log in as Master. Nothing was changed.");
    Fail(detail.isEmpty() ? why : why + QStringLiteral(" (") + detail + u')',
         QStringLiteral("[ERROR] Excel User Information Error. ") + why);
}

QString F_SetUserExcel::RowIndexText() const {
    return QStringLiteral("[ERROR] Excel User Information Error. [Excel Row Index: ") +
           ExcelRowIndex + QStringLiteral(" ]");
}

void F_SetUserExcel::Fail(const QString& description, const QString& shown) {
    mdl_function::fnc_ErrorLog({0, description, ExcelFileName},
                               QStringLiteral("F_SetUserExcel - cmdStart_Click_err"));
    ShowMessage(shown.isEmpty() ? RowIndexText() : shown, QStringLiteral("ERROR"), MsgButtons::Ok,
                MsgIcon::Critical);
    // Member kept its rows; the table in memory follows it.
    Mod_Database::fnc_ReadUserTable();
    SetButtons(true);
    importing_ = false;
    emit ImportFinished(false);
}

void F_SetUserExcel::SetButtons(bool on) {
    cmdCancel->setEnabled(on);
    cmdStart->setEnabled(on);
    cmdExcelSelect->setEnabled(on);
}

void F_SetUserExcel::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) return;  // Exit is the only way out
    QDialog::keyPressEvent(event);
}

void F_SetUserExcel::reject() {
    if (hasher_.joinable()) stopHashing_ = true;
    QDialog::reject();
}

void F_SetUserExcel::closeEvent(QCloseEvent* event) {
    if (importing_)
        event->ignore();
    else
        QDialog::closeEvent(event);
}
