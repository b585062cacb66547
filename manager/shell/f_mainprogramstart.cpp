/*
 * Runs the start-up as a chain of stages inside the event loop. Showing the window queues
 * Form_Resize, which calls RunStages; a stage marks its row, waits while a timer moves the bar,
 * and then does its loading, so later stages can use the settings and the database connection made
 * by earlier ones. One timer serves both the waits and the end: once the stages are done it fills
 * the rest of the bar, closes this window and opens the main screen. A close request is looked for
 * at every stage, and a failed stage ends the program itself.
 */
#include "shell/f_mainprogramstart.h"

#include <QEventLoop>
#include <QGridLayout>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

#include "config/error_log.h"
#include "config/message_box.h"
#include "config/mod_languagetable.h"
#include "config/mod_setup.h"
#include "config/program_folder.h"
#include "config/setup_config.h"
#include "controllers/service_lock.h"
#include "data/mod_database.h"
#include "data/site_tables.h"
#include "data/site_tables_db.h"
#include "data/user_table.h"
#include "data/user_table_db.h"
#include "shell/program_end.h"
#include "shell/program_seams.h"
#include "shell/session.h"
#include "shell/startup.h"

namespace {

// Entry 0 is a blank filler, so that the row numbers 1 to 6 index the labels, RowCheck and
// RowResult directly.
const char* const kRowLabels[F_MainProgramStart::kRows + 1] = {"",
                                                               "Communication Type",
                                                               "Total Cotroller",
                                                               "Total User Database",
                                                               " Read Holiday set",
                                                               " Read DB TimeZone",
                                                               " Read Multi-Language "};

}  // namespace

F_MainProgramStart::F_MainProgramStart(QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName(QStringLiteral("F_MainProgramStart"));
    setWindowTitle(QStringLiteral("Program Start "));

    auto* layout = new QVBoxLayout(this);
    picture_ = new QLabel(this);
    picture_->setObjectName(QStringLiteral("Image1"));
    picture_->setFixedSize(480, 120);
    picture_->setScaledContents(true);
    picture_->setAlignment(Qt::AlignCenter);
    layout->addWidget(picture_, 0, Qt::AlignHCenter);

    auto* title = new QLabel(QStringLiteral("Tolvane"), this);
    title->setObjectName(QStringLiteral("LabelTitle"));
    QFont big = title->font();
    big.setPointSize(28);
    big.setBold(true);
    big.setItalic(true);
    title->setFont(big);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);

    auto* grid = new QGridLayout;
    for (int row = 1; row <= kRows; ++row) {
        auto* check = new QLabel(this);
        check->setObjectName(QStringLiteral("ImageCheck_%1").arg(row));
        check->setPixmap(style()->standardPixmap(QStyle::SP_DialogApplyButton));
        check->setVisible(false);
        auto* label = new QLabel(QLatin1String(kRowLabels[row]), this);
        label->setObjectName(QStringLiteral("LabelRow_%1").arg(row));
        auto* result = new QLineEdit(this);
        result->setObjectName(QStringLiteral("TextResult_%1").arg(row));
        result->setReadOnly(true);
        grid->addWidget(check, row, 0);
        grid->addWidget(label, row, 1);
        grid->addWidget(result, row, 2);
        RowCheck[row] = check;
        RowResult[row] = result;
    }
    layout->addLayout(grid);

    TextMessage = new QLabel(this);
    TextMessage->setObjectName(QStringLiteral("TextMessage"));
    layout->addWidget(TextMessage);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setTextVisible(false);
    layout->addWidget(ProgressBar1);
    connect(ProgressBar1, &QProgressBar::valueChanged, this, &F_MainProgramStart::progressChanged);

    // At 3 ms a tick, a wait of 14 steps takes about 42 ms.
    TimerDelay1000.setInterval(3);
    connect(&TimerDelay1000, &QTimer::timeout, this, &F_MainProgramStart::TimerDelay1000_Timer);

    setFixedSize(sizeHint().expandedTo(QSize(560, 420)));
    if (const QScreen* screen = this->screen()) {
        move(screen->availableGeometry().center() - rect().center());
    }
}

bool F_MainProgramStart::Form_Load() {
    if (shell::AcquireInstance(ProgramFolder::Get())) return true;
    ShowMessage(QStringLiteral("The job has already been executed. Please check?"),
                QStringLiteral("Confirm"), MsgButtons::Ok, MsgIcon::Information);
    shell::EndProgram(1);
    return false;
}

void F_MainProgramStart::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A window shown again must not run the stages twice; the flag is set before the call is
    // queued.
    if (staged_) return;
    staged_ = true;
    // After the window has painted, as the fixed-border window's one sizing would run.
    QTimer::singleShot(0, this, &F_MainProgramStart::Form_Resize);
}

// The target must stay within the bar's maximum: at the maximum the timer adds nothing more,
// progressChanged falls silent and the loop would not end. The waits used here add up to 14 + 14 +
// 10 + 14 + 14 + 14 = 80 steps, and RunStages sets the maximum to 100.
void F_MainProgramStart::DelayTimeRoutine(int16_t steps) {
    const int target = ProgressBar1->value() + steps;
    TimerDelay1000.start();
    // The nested loop keeps the window painting and lets a close request arrive, so a caller must
    // expect the program's state to have changed on return.
    if (ProgressBar1->value() < target) {
        QEventLoop loop;
        auto reached =
            connect(this, &F_MainProgramStart::progressChanged, &loop, [&loop, target](int value) {
                if (value >= target) loop.quit();
            });
        loop.exec();
        disconnect(reached);
    }
    TimerDelay1000.stop();
}

void F_MainProgramStart::TimerDelay1000_Timer() {
    // Filling the bar comes before the end: with StartComplete at 1 the rest up to 100 is still
    // counted, one step a tick, and only the tick after that closes the window.
    if (ProgressBar1->maximum() > ProgressBar1->value()) {
        ProgressBar1->setValue(ProgressBar1->value() + 1);
        return;
    }
    if (StartComplete != 1) return;
    // The bar stays full and StartComplete stays 1, so another tick would open the main screen a
    // second time.
    TimerDelay1000.stop();
    // From this close until the main window shows, no window is open while the main window's
    // building may run window events or show a box (conn.ini): that is no last window closing.
    const bool quit_on_last = QGuiApplication::quitOnLastWindowClosed();
    QGuiApplication::setQuitOnLastWindowClosed(false);
    close();
    // Both ways out put the saved setting back; left at false, closing the last window would no
    // longer end the program.
    if (shell::ClosePending()) {
        QGuiApplication::setQuitOnLastWindowClosed(quit_on_last);
        shell::EndBeforeMainScreen();
        return;
    }
    shell::OpenMainScreen();
    QGuiApplication::setQuitOnLastWindowClosed(quit_on_last);
}

bool F_MainProgramStart::BeginStage(int row, const char* status, int16_t wait) {
    // The mark appears before the work is done, so when a stage fails the last marked row is the
    // one that failed.
    RowCheck[row]->setVisible(true);
    ShowStatus(QLatin1String(status));
    if (wait > 0) DelayTimeRoutine(wait);
    // Asked after the wait, when queued events have had their turn; false makes RunStages stop
    // before this stage's work.
    return !shell::ClosePending();
}

void F_MainProgramStart::ShowStatus(const QString& text) {
    TextMessage->setText(text);
    emit statusShown(text);
}

void F_MainProgramStart::Form_Resize() {
    if (!RunStages()) {
        // A close request ends the start-up at its next stage; a failed stage has ended it.
        if (shell::ClosePending()) shell::EndBeforeMainScreen();
        return;
    }
    ShowStatus(QStringLiteral("Welcome to Portora_DUZE"));
    DelayTimeRoutine(14);
    // Ticks arrive through the event loop, so none can come before StartComplete is set on the
    // next line.
    TimerDelay1000.start();
    StartComplete = 1;
}

bool F_MainProgramStart::RunStages() {
    const QString folder = ProgramFolder::Get();
    // A folder that cannot be made fails later, where it is needed (the database check names
    // the missing file).
    Startup::CreateWorkingFolders(folder);
    if (const QString logo = Startup::LogoFile(folder); !logo.isEmpty()) {
        picture_->setPixmap(QPixmap(logo));
    }
    ProgressBar1->setMaximum(100);
    Mod_LanguageTable::SetDefaultLanguage();
    if (!Startup::DatabaseFilePresent(folder)) {
        ShowMessage(QStringLiteral("No Database, Please Re-Setup"), QStringLiteral("Error"),
                    MsgButtons::Ok, MsgIcon::Critical);
        shell::EndProgram(1);
        return false;
    }

    // A reference to the shared settings: what LoadSetup fills in here is what the stages below
    // read.
    SetupConfig& config = Setup();
    if (!BeginStage(1, "Read Setup File", 14)) return false;
    Mod_Setup::LoadSetup(config);
    // A broken file gives a start on defaults: say so rather than poll nothing in silence.
    if (const QString problem = Mod_Setup::SetupFileProblem(); !problem.isEmpty()) {
        const QString text = Mod_Setup::SetupFileProblemText(problem);
        mdl_function::fnc_ErrorLog({0, text, QStringLiteral("Portora_DUZE")},
                                   QStringLiteral("F_MainProgramStart - LoadSetup_err"));
        ShowMessage(text, QStringLiteral("ERROR"), MsgButtons::Ok, MsgIcon::Warning);
    }
    // A plain service ID or password that an installer typed in is kept only as its hash.
    ServiceLock::HashPlainValues();
    if (const QString type = Startup::CommunicationTypeText(config.ISCommTypeTcpIp);
        !type.isEmpty()) {
        RowResult[1]->setText(type);
    }

    if (!BeginStage(2, "Read Communication Setup", 14)) return false;
    if (!Mod_Database::fnc_DBConnect(config)) {
        // The settings form opens only for DatabaseType 1; the connection is not tried again, and
        // the program ends either way.
        if (config.DatabaseType == 1) shell::Seams().steps->ShowSetConfig();
        shell::EndProgram(1);
        return false;
    }
    QString description;
    if (!Mod_Database::fnc_ReadControllerTable(&description)) {
        Mod_Database::ShowReadControllerError(description);
        // From here on the connection is open, so a failure has to close it before the program
        // ends.
        Mod_Database::fnc_DBClose();
        shell::EndProgram(1);
        return false;
    }
    RowResult[2]->setText(QString::number(site::Controllers().ControllerCount));

    if (!BeginStage(3, "Read member table In DB", 10)) return false;
    Mod_Database::fnc_ReadUserTable();
    RowResult[3]->setText(QString::number(members::Users().UserTableCount));

    if (!BeginStage(4, "Read holiday table In DB", 14)) return false;
    Mod_Database::fnc_ReadHolidayTable();
    RowResult[4]->setText(QString::number(site::Holidays().HolidayCount));

    if (!BeginStage(5, "Read timezone table In DB", 14)) return false;
    Mod_Database::fnc_ReadTimezoneTable();
    RowResult[5]->setText(QString::number(site::Timezones().TimezoneCount));

    // A wait of 0 skips the bar's advance; the row is still marked and a close request still
    // looked for.
    if (!BeginStage(6, "Read language table In *.txt", 0)) return false;
    Mod_LanguageTable::LoadStartupLanguage(config.LANGUAGE);
    RowResult[6]->setText(Mod_LanguageTable::LanguageDisplayName(config.LANGUAGE));
    // A close request that came during the last stage still keeps the main screen from opening.
    return !shell::ClosePending();
}
