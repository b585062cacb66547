#include "f_mainscreen.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDate>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QSplitter>
#include <QTabWidget>
#include <QTime>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "config/form_font.h"
#include "config/message_box.h"
#include "config/mod_generalfun.h"
#include "config/mod_languagetable.h"
#include "config/mod_mutilanguage.h"
#include "config/program_folder.h"
#include "config/setup_config.h"
#include "f_mainexit.h"
#include "later_steps.h"
#include "mod_database.h"
#include "mod_tq7000.h"
#include "polling.h"
#include "program_end.h"
#include "program_state.h"
#include "session.h"

namespace {

QTreeWidget* EventList(const QString& name, QWidget* parent) {
    auto* list = new QTreeWidget(parent);
    list->setObjectName(name);
    list->setRootIsDecorated(false);
    list->header()->setVisible(true);
    return list;
}

}  // namespace

F_MainScreen::F_MainScreen(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("F_MainScreen"));
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(9.75);
    font.setBold(true);
    setFont(font);

    auto* central = new QWidget(this);
    auto* outer = new QVBoxLayout(central);
    auto* top = new QHBoxLayout;
    outer->addLayout(top, 1);

    auto* left = new QVBoxLayout;
    LabelLogIn = new QLabel(QStringLiteral("-----"), central);
    LabelLogIn->setObjectName(QStringLiteral("LabelLogIn"));
    LabelLogIn->setFrameShape(QFrame::Box);
    LabelLogIn->setAlignment(Qt::AlignCenter);
    left->addWidget(LabelLogIn);
    treeMenu = new QTreeWidget(central);
    treeMenu->setObjectName(QStringLiteral("treeMenu"));
    treeMenu->setHeaderHidden(true);
    treeMenu->setVisible(false);
    left->addWidget(treeMenu, 1);
    auto* leftBox = new QWidget(central);
    leftBox->setLayout(left);
    leftBox->setFixedWidth(225);
    top->addWidget(leftBox);

    auto* split = new QSplitter(Qt::Vertical, central);
    SSTabSystem = new QTabWidget(split);
    SSTabSystem->setObjectName(QStringLiteral("SSTabSystem"));
    SSTabSystem->addTab(EventList(QStringLiteral("ListView1_1"), SSTabSystem), QString());
    SSTabAccess = new QTabWidget(split);
    SSTabAccess->setObjectName(QStringLiteral("SSTabAccess"));
    SSTabAccess->addTab(EventList(QStringLiteral("ListView1_0"), SSTabAccess), QString());
    SSTabAccess->setVisible(false);
    top->addWidget(split, 1);

    BottomStrip = new QWidget(central);
    BottomStrip->setObjectName(QStringLiteral("BottomStrip"));
    auto* strip = new QHBoxLayout(BottomStrip);
    LabelTotalController = new QLabel(BottomStrip);
    LabelTotalController->setObjectName(QStringLiteral("LabelTotalController"));
    strip->addWidget(LabelTotalController);
    strip->addStretch(1);
    BottomStrip->setVisible(false);
    outer->addWidget(BottomStrip);
    setCentralWidget(central);

    Timer1.setInterval(100);
    EventTimer_Tq7000.setInterval(100);
    TimerCloseDelay.setInterval(100);
    connect(&Timer1, &QTimer::timeout, this, [this] { LaterSteps::ClockTick(*this); });
    connect(&EventTimer_Tq7000, &QTimer::timeout, this, [this] { LaterSteps::PollingTick(*this); });
    connect(&TimerCloseDelay, &QTimer::timeout, this, &F_MainScreen::TimerCloseDelay_Timer);

    Form_Load();
}

F_MainScreen::~F_MainScreen() {
    delete exit_;
}

void F_MainScreen::Form_Load() {
    const SetupConfig& config = Setup();
    setWindowTitle(QStringLiteral("[PORTORA-DIRI Version 3.2.2.0] "));
    LaterSteps::PlaceBottomButtons(*this);
    if (InterOn(config, 5)) LaterSteps::fnc_ReadConnIni();
    // Only an explicit "0" hands the clock to the polling pass; a shorter INTER keeps it here.
    if (InterChar(config, 10) != u'0') Timer1.start();
}

void F_MainScreen::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    if (isMinimized()) return;
    LaterSteps::LayoutMainScreen(*this);
    if (FirstSizingDone == 0) {
        FirstSizingDone = 1;
        opening_ = true;
        // Outside the sizing handler, since the steps open modal windows.
        QTimer::singleShot(0, this, &F_MainScreen::FirstSizingSteps);
    }
}

void F_MainScreen::FirstSizingSteps() {
    const SetupConfig& config = Setup();
    shell::FireAlarmLatched() = 0;
    LaterSteps::BuildStatusCells(*this);
    Mod_MutiLanguage::SetLanguage_MainScreen(this);
    ApplyFormFont(this, config);
    LaterSteps::WriteControllerTotal(*this);
    LaterSteps::CreateEventListColumns(*this);
    SSTabAccess->setVisible(true);
    treeMenu->setVisible(true);
    BottomStrip->setVisible(true);
    QCoreApplication::processEvents();

    LaterSteps::ShowStatePanel(*this);
    LaterSteps::LoadAlarmPanel(*this);
    if (InterOn(config, 1)) {
        shell::KioskDatabasePath() =
            ProgramFolder::Join(ProgramFolder::Get(), QStringLiteral("dooropen.mdb"));
        LaterSteps::StartKiosk(*this);
    }
    if (config.ClientEnable != 0) LaterSteps::LoadPanelServer(*this);

    EventRecord& event = shell::CurrentEvent();
    Mod_GeneralFun::fnc_ClearEventRecord(event);
    LaterSteps::ShowLogin(*this);

    const QDateTime now = QDateTime::currentDateTime();
    event.EventDate = now.date().toString(QStringLiteral("yyyy-MM-dd"));
    event.EventTime = now.time().toString(QStringLiteral("HH:mm:ss"));
    event.EventPlace = QStringLiteral("HOST-PC");
    event.EventName = QStringLiteral("Start");
    event.EventDesc = shell::LoginPrivilege() + QStringLiteral(" LogIn :") + QStringLiteral(" :") +
                      event.EventUserName + QStringLiteral(" (") + event.EventUserID + u')';
    LaterSteps::SystemEvent_MessageLevel(*this);

    LaterSteps::WriteLoginLabel(*this);
    LaterSteps::setTreeView(*this);
    Mod_GeneralFun::fnc_ClearEventRecord(event);
    shell::PollingEnabled() = 1;
    EventTimer_Tq7000.start();
    opening_ = false;
    if (shell::ClosePending()) close();
}

void F_MainScreen::closeEvent(QCloseEvent* event) {
    int16_t cancel = 0;
    Form_QueryUnload(cancel);
    if (cancel != 0) event->ignore();
}

void F_MainScreen::Form_QueryUnload(int16_t& cancel) {
    cancel = 1;
    if (ScreenLocked == 1) {
        ShowMessage(Mod_LanguageTable::LanguageTable()[275]);
        return;
    }
    shell::PollingEnabled() = 0;
    EventTimer_Tq7000.stop();
    if (!TimerCloseDelay.isActive()) TimerCloseDelay.start();  // a second request changes nothing
}

void F_MainScreen::TimerCloseDelay_Timer() {
    if (CloseTickCount == 0) {
        Mod_TQ7000::fnc_DisconnectAll();
        Mod_Database::fnc_DBClose();
        exit_ = new F_MainExit;
        exit_->show();
        exit_->ProgressBar1->setMaximum(3);
    }
    if (CloseTickCount < 3) {
        ++CloseTickCount;
        if (exit_) exit_->ProgressBar1->setValue(CloseTickCount);
        return;
    }
    if (exit_) exit_->close();
    StopTimers();
    shell::EndProgram(0);
}

void F_MainScreen::StopTimers() {
    Timer1.stop();
    EventTimer_Tq7000.stop();
    TimerCloseDelay.stop();
}
