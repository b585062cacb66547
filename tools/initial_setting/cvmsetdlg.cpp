// CVMSETDlg: controls, the operation frame, timers and the dialog's own messages.
#include "cvmsetdlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTimer>
#include <algorithm>
#include <new>

#include "cdlgimageview.h"
#include "device_ops.h"
#include "platform/pump.h"
#include "property_grid.h"
#include "rtc_seconds.h"
#include "splash_upgrade.h"
#include "terminal_ops.h"
#include "vmset_icon.h"
#include "vmset_messages.h"

namespace {

const QString kCaption = QStringLiteral("Initial Setting Software for VM Series Product");
constexpr int kTimer1Ms = 1000;
constexpr int kTimer2Ms = 100;
constexpr int kProgressMax = 10000;

// Dialog units of the dialog's font (MS Shell Dlg 8 point) in pixels.
int X(double du) {
    return static_cast<int>(du * 1.5 + 0.5);
}
int Y(double du) {
    return static_cast<int>(du * 1.625 + 0.5);
}
// QRect's corner constructor includes the bottom-right point, hence the - 1: Du(280, 18, 378, 32)
// spans x 420 to 566 and y 29 to 51, which is 147 by 23 pixels, and neighbours that share an edge
// do not overlap.
QRect Du(double left, double top, double right, double bottom) {
    return QRect(QPoint(X(left), Y(top)), QPoint(X(right) - 1, Y(bottom) - 1));
}

void PumpEvents(void*) {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

}  // namespace

// One button's work as data for RunOperation. before_grid and after_grid return false to end the
// click before anything is locked or connected; run returns non-zero for success. The entries in
// BuildControls fill the fields by position, so a field added in the middle shifts the values of
// those after it.
struct CVMSETDlg::Operation {
    int id;
    int full_form;
    const char* running;
    const char* success;
    const char* failure;
    std::function<int()> run;
    std::function<bool()> before_grid = {};  // a file to choose or read first
    std::function<bool()> after_grid = {};   // a check of the rows before the lock
    bool stops_timer2 = false;
    bool wait_cursor = true;
    bool connects = true;
    // Shown when run gives vmset::kUpgradeCancelled: the technician stopped it, nothing failed.
    const char* cancelled = nullptr;
};

// The order matters. BuildControls makes the widgets that the later steps use,
// DoMakeDevelopInterface measures the group boxes, and the grid must exist before DoWriteToUI
// fills it. The saved profile comes after the defaults, so its values and title replace them, and
// when it cannot be loaded the defaults stay.
CVMSETDlg::CVMSETDlg(const vmset::QzpccommApi& api, const QString& program_folder, QWidget* parent)
    : QDialog(parent),
      api_(api),
      p_profile(std::make_unique<CVMSetProfile>()),
      program_folder_(program_folder.isEmpty() ? QCoreApplication::applicationDirPath()
                                               : program_folder) {
    // Transfers pump window events, so that the timers and painting go on meanwhile. Set once
    // for the process: each setting keeps a record alive, and the hook needs no dialog.
    static const bool pump_set = (PlatformSetPumpHook(&PumpEvents, nullptr), true);
    (void)pump_set;
    setWindowTitle(kCaption);
    setWindowIcon(vmset::VmsetIcon());
    BuildControls();
    DoMakeDevelopInterface();
    BuildGrid();
    DoWriteToUI(1);
    DoEnableButtons(1, 0);
    DoSetDefProfilePath(QSettings().value("default_profile_path").toString());

    timer1_ = new QTimer(this);
    connect(timer1_, &QTimer::timeout, this, &CVMSETDlg::OnTimer1);
    timer1_->start(kTimer1Ms);
    progress_->setRange(0, kProgressMax);
    timer2_ = new QTimer(this);
    connect(timer2_, &QTimer::timeout, this, &CVMSETDlg::OnTimer2);
    timer2_->start(kTimer2Ms);
    // Fills the clock row now rather than after the first second.
    OnTimer1();
    image_view_ = new CDlgImageView(image_, this);
    image_view_->hide();
}

CVMSETDlg::~CVMSETDlg() = default;

QString CVMSETDlg::StatusText() const {
    return status_->text();
}

// Creates the widgets, records them in controls_ by ID, and then ties the buttons to their
// operations. The registration has to come first because frame looks each button up by ID.
// Positions are dialog units, and the dialog owns the widgets as their parent.
void CVMSETDlg::BuildControls() {
    resize(X(511), Y(369));
    const auto button = [this](int id, const char* caption, QRect at) {
        auto* b = new QPushButton(caption, this);
        b->setGeometry(at);
        b->setAutoDefault(false);  // Enter runs nothing
        controls_[id] = b;
        return b;
    };
    const auto check = [this](int id, const char* caption, QRect at) {
        auto* c = new QCheckBox(caption, this);
        c->setGeometry(at);
        controls_[id] = c;
        return c;
    };
    // The "For Initial settings" column, one control per row.
    double row = 18;
    // Rows are 14 units high and 17 apart: the first covers 18 to 32, the second 35 to 49.
    const auto next = [&row] {
        const QRect r = Du(280, row, 378, row + 14);
        row += 17;
        return r;
    };
    auto* initial = new QGroupBox("For Initial settings", this);
    initial->setGeometry(Du(275, 7, 383, 340));
    controls_[IDC_GROUP_INITIAL] = initial;
    auto* developers = new QGroupBox("For Developers", this);
    developers->setGeometry(Du(394, 7, 501, 340));
    developers_ = developers;
    // The group boxes are siblings of the buttons, not their parents, so they are kept at the
    // bottom of the stack where they cannot cover them.
    initial->lower();
    developers->lower();

    // Collects the widgets in the sequence that becomes the Tab order below; it does not follow
    // the columns, since later entries switch between the two.
    QList<QWidget*> order;
    const auto op_button = [&](int id, const char* caption) {
        order << button(id, caption, next());
    };
    op_button(IDC_LOAD_PROFILE, "Load profile");
    op_button(IDC_SAVE_PROFILE, "Save profile");
    op_button(IDC_READ, "Read");
    initialize_all_ = check(IDC_INITIALIZE_ALL, "Initialize all data", next());
    order << initialize_all_;
    op_button(IDC_WRITE, "Write");
    op_button(IDC_WRITE_SPLASH, "Write Splash");
    op_button(IDC_WRITE_MAC, "Write MAC Address");
    get_image_trigger_ = check(IDC_GET_IMAGE_TRIGGER, "Get Image Trigger", next());
    order << get_image_trigger_;
    op_button(IDC_GET_IMAGE, "Get Image");
    op_button(IDC_FIRMWARE_UPGRADE, "Firmware Upgrade");
    op_button(IDC_RESTART, "Restart");

    progress_ = new QProgressBar(this);
    progress_->setGeometry(Du(42, 344, 337, 351));
    progress_->setTextVisible(false);
    controls_[IDC_PROGRESS] = progress_;
    auto* result_label = new QLabel("Result :", this);
    result_label->setGeometry(Du(7, 353, 40, 363));
    status_ = new QLabel(this);
    status_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    status_->setGeometry(Du(42, 353, 337, 363));
    controls_[IDC_STATUS] = status_;

    grid_ = new CMFCPropertyGridCtrlCustom(this);
    grid_->setGeometry(Du(7, 7, 264, 340));
    controls_[IDC_GRID_FRAME] = grid_;

    op_button(IDC_GET_IMAGE_256, "Get Image (256 x 256)");
    // The developers' column beyond the window's right edge.
    double dev_row = 18;
    const auto dev_next = [&dev_row] {
        const QRect r = Du(401, dev_row, 494, dev_row + 14);
        dev_row += 17;
        return r;
    };
    order << button(IDC_WRITE_RESOURCE, "Write Resource", dev_next());
    op_button(IDC_ADJUST_SENSOR, "Adjust Sensor");
    order << button(IDC_ENROLL_2000, "Enroll 2000 FP", dev_next());
    auto* batch = button(IDC_BATCH_FACTORY_SET, "Batch Factory Set", dev_next());
    batch->setDefault(true);
    order << batch;
    auto* list = new QListWidget(this);
    list->setGeometry(Du(401, 240, 494, 333));
    controls_[IDC_DEVELOPER_LIST] = list;
    order << list;
    auto* version = new QLabel("Ver 1.0.13", this);
    version->setGeometry(Du(341, 353, 383, 363));
    op_button(IDC_GET_LUMIDIGM_IMAGE, "Get Lumidigm Image");
    op_button(IDC_CAPTURE_SCREEN, "Capture Current Screen");
    op_button(IDC_GET_SCREEN_IMAGE, "Get Screen Image");
    auto* finger_label = new QLabel("Finger Count:", this);
    finger_label->setGeometry(Du(401, dev_row, 445, dev_row + 12));
    finger_count_edit_ = new QSpinBox(this);
    finger_count_edit_->setRange(0, 999999);
    finger_count_edit_->setButtonSymbols(QAbstractSpinBox::NoButtons);
    finger_count_edit_->setGeometry(Du(447, dev_row, 494, dev_row + 12));
    controls_[IDC_FINGER_COUNT] = finger_count_edit_;
    order << finger_count_edit_;
    dev_row += 17;
    order << button(IDC_WRITE_TOUCH_KEY_SENSE, "Write Touch Key Sense", dev_next());
    order << grid_;
    for (int i = 1; i < order.size(); ++i) setTabOrder(order[i - 1], order[i]);

    // The lambda keeps its own copy of op, because the argument is a temporary that is gone when
    // the button is clicked. QAbstractButton covers the trigger check box as well as the push
    // buttons.
    const auto frame = [this](Operation op) {
        if (auto* b = qobject_cast<QAbstractButton*>(controls_[op.id]))
            connect(b, &QAbstractButton::clicked, this, [this, op] { RunOperation(op); });
    };
    // Leaves the chosen path in operation_file_, which the entry's run reads later; a cancelled
    // choice ends the click.
    const auto upload_file = [this](int id, const char* filter) {
        return [this, id, filter] { return PickOperationFile(id, filter); };
    };
    // Reading needs only the connection rows (0), as the terminal supplies the rest; writing takes
    // the whole form (1).
    frame({IDC_READ, 0, "Read...", "Read OK !", "Read Error !", [this] { return DoRead(); }});
    frame({IDC_WRITE, 1, "Write...", "Write OK !", "Write Error !", [this] { return DoWrite(); }});
    frame({IDC_WRITE_SPLASH,
           0,
           "Splash Upgrading...",
           "Splash Upgrade OK !",
           "Splash Upgrade Error !",
           [this] { return DoSplashUpgrade(operation_file_); },
           upload_file(IDC_WRITE_SPLASH, "Splash Files(*.bin);;Bitmap Files(*.bmp)"),
           {},
           true});
    // after_grid fills mac_ before the lock, so a mistyped address is reported without touching
    // the terminal.
    frame({IDC_WRITE_MAC,
           0,
           "MAC Write...",
           "MAC Write OK !",
           "MAC Write Error !",
           [this] { return DoWriteMAC(mac_); },
           {},
           [this] { return TakeMacAddress(); }});
    frame({IDC_GET_IMAGE_TRIGGER, 0, "Get Image Trigger...", "Get Image Trigger OK !",
           "Get Image Trigger Error !", [this] { return DoGetImageTrigger(); }});
    frame({IDC_GET_IMAGE, 0, "Get Image...", "Get Image OK !", "Get Image Error !",
           [this] { return ShowFetchedImage(DoGetImage()); }});
    // wait_cursor and connects repeat their defaults here only because cancelled, the last field,
    // is set by position.
    frame({IDC_FIRMWARE_UPGRADE,
           0,
           "Firmware Upgrade...",
           "Firmware Upgrade OK !",
           "Firmware Upgrade Error !",
           [this] { return DoFWUpgrade(operation_file_, 1); },
           upload_file(IDC_FIRMWARE_UPGRADE, "Firmware Images(*.bin)"),
           {},
           true,
           true,
           true,
           "Firmware Upgrade Cancelled !"});
    frame({IDC_RESTART, 0, "Restart...", "Restart OK !", "Restart Error !",
           [this] { return DoRestart(); }});
    frame({IDC_ADJUST_SENSOR, 0, "Adjust sensor...", "Adjust Sensor OK !", "Adjust Sensor Error !",
           [this] { return DoAdjustSensor(); }});
    // The capture ping uses no link, so connects, the third false, is off; the first two leave
    // timer2_ running and the cursor unchanged.
    frame({IDC_CAPTURE_SCREEN,
           0,
           "Sending Capture Screen Command...",
           "Capture Current Screen Succeeded !",
           "Capture Current Screen Failed !",
           [this] { return DoCaptureScreen(); },
           {},
           {},
           false,
           false,
           false});
    frame({IDC_GET_SCREEN_IMAGE,
           0,
           "Getting LCD Image...",
           "Get LCD Image OK !",
           "Get LCD Image Error !",
           [this] { return ShowFetchedImage(DoGetLCDImage()); },
           {},
           {},
           false,
           false});
    frame({IDC_WRITE_RESOURCE,
           0,
           "Resource Writing...",
           "Resource Write OK !",
           "Resource Writing Error !",
           [this] { return DoResWrite(operation_file_); },
           upload_file(IDC_WRITE_RESOURCE, "Resource Images(*.bin)"),
           {},
           true});
    frame({IDC_GET_IMAGE_256, 0, "Get Image(256)...", "Get Image(256) OK !",
           "Get Image(256) Error !", [this] { return ShowFetchedImage(DoGetImage256()); }});
    frame({IDC_ENROLL_2000, 0, "Restore Enroll...", "Restore Enroll OK !", "Restore Enroll Error !",
           [this] { return DoEnroll_2000FP(operation_file_); }, upload_file(IDC_ENROLL_2000, "")});
    frame({IDC_GET_LUMIDIGM_IMAGE, 0, "Getting Lumidigm Image...", "Getting Lumidigm Image OK !",
           "Getting Lumidigm Image Error !",
           [this] { return ShowFetchedImage(DoGetImageLumidigm()); }});
    // The table file is read anew at each click, so an edited file takes effect without restarting
    // the program.
    frame({IDC_WRITE_TOUCH_KEY_SENSE,
           0,
           "Setting Touch Key Sense...",
           "Setting Touch Key Sense OK !",
           "Setting Touch Key Sense Error !",
           [this] { return DoTouchKeySenseWrite(); },
           [this] {
               LoadTouchKeySense();
               return true;
           },
           {},
           false,
           false});
    connect(static_cast<QPushButton*>(controls_[IDC_LOAD_PROFILE]), &QPushButton::clicked, this,
            &CVMSETDlg::OnLoadProfile);
    connect(static_cast<QPushButton*>(controls_[IDC_SAVE_PROFILE]), &QPushButton::clicked, this,
            &CVMSETDlg::OnSaveProfile);
}

// Narrows the window so that the developers' column lies outside it. The first group ends at pixel
// 575, and 575 + 20 = 595 is cut to 591, where the second group starts. The widgets beyond still
// exist and can be found by ID.
void CVMSETDlg::DoMakeDevelopInterface() {
    const QRect group = controls_[IDC_GROUP_INITIAL]->geometry();
    // The margin is 20 pixels, but never so wide that the edge of the developers' group, which
    // starts 11 dialog units (16 pixels) on, shows.
    resize(std::min(group.right() + 1 + 20, developers_->geometry().left()), height());
    setWindowTitle(kCaption + " - FOR MANUFACTURERS");
}

// Locks (0) or unlocks the form around an operation. A disabled grid also serves as the sign that
// an operation is running, which closeEvent checks.
void CVMSETDlg::DoEnableButtons(int enable, int focus_id) {
    grid_->setEnabled(enable);
    // The ID range has gaps, for which value() gives null. The progress bar and status line have
    // IDs above the range and so are never disabled here.
    for (int id = IDC_GRID_FRAME; id <= IDC_WRITE_TOUCH_KEY_SENSE; ++id) {
        QWidget* w = controls_.value(id);
        if (!w || id == IDC_GRID_FRAME) continue;
        w->setEnabled(id == IDC_BATCH_FACTORY_SET ? false : enable != 0);
    }
    if (enable) {
        progress_->hide();
        progress_->setValue(0);
        // The trigger box shows the terminal's state after a query, not the click.
        get_image_trigger_->setChecked(m_get_image_trigger != 0);
        // The status text is kept on unlocking, so the result stays readable until the next
        // operation clears it.
        status_->show();
        // No control has ID 0, so a focus_id of 0 leaves the focus alone.
        if (QWidget* focus = controls_.value(focus_id)) focus->setFocus();
    } else {
        progress_->show();
        status_->clear();
        status_->show();
    }
}

int CVMSETDlg::DoConnect() {
    return vmset::ConnectTerminal(api_, *p_profile);
}

// Runs one operation from click to result. The file choice, the grid and the row check come first,
// and a refusal there touches neither the lock nor the link. A failed connection, a failed run and
// a run out of memory all reach the same tail as a success, which restarts the timer, closes the
// link, unlocks the form and restores the cursor.
void CVMSETDlg::RunOperation(const Operation& op) {
    if (op.before_grid && !op.before_grid()) return;
    if (!DoReadFromUI(op.full_form)) return;
    if (op.after_grid && !op.after_grid()) return;
    DoEnableButtons(0, 0);
    if (op.wait_cursor) QApplication::setOverrideCursor(Qt::WaitCursor);
    // OnTimer2 and Progress write the same bar; with the timer stopped, only the operation's own
    // reports move it.
    if (op.stops_timer2) timer2_->stop();
    status_->setText(op.running);
    // Painted at once, because the connection attempt may hold this thread before the next paint
    // event is handled.
    status_->repaint();
    if (op.connects && !DoConnect()) {
        status_->setText("Connect Error !");
    } else {
        int ran = 0;
        try {
            ran = op.run();
        } catch (const std::bad_alloc&) {
            // Files are read a segment at a time, bounded; should memory still run out, the
            // operation fails and the tool goes on.
            vmset::ShowMessage("Not enough memory to read the file!");
        }
        // The cancelled code is compared first; otherwise, non-zero means success and zero
        // failure.
        status_->setText(ran == vmset::kUpgradeCancelled && op.cancelled ? op.cancelled
                         : ran                                           ? op.success
                                                                         : op.failure);
    }
    if (op.stops_timer2) timer2_->start(kTimer2Ms);
    // The link is closed on every path, a failed connection included.
    if (op.connects) api_.EndX();
    // Unlocking comes after EndX, so closeEvent cannot let the window go while the link is still
    // open.
    DoEnableButtons(1, 0);
    if (op.wait_cursor) QApplication::restoreOverrideCursor();
}

// The rows are refreshed only after a successful read; on failure the grid keeps what it showed.
int CVMSETDlg::DoRead() {
    if (!vmset::ReadSetupRecord(api_, *p_profile)) return 0;
    DoWriteToUI(1);
    return 1;
}

int CVMSETDlg::DoWrite() {
    // Waits in a local event loop rather than sleeping, so the window keeps painting and the
    // timers keep firing; RunOperation's lock keeps further operations from starting meanwhile.
    const auto wait = [](int ms) {
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
    };
    if (!vmset::WriteSetupRecord(api_, *p_profile, m_initialize_all != 0, wait)) return 0;
    DoWriteToUI(0);
    return 1;
}

int CVMSETDlg::GetDeviceType(uint32_t& type) {
    return vmset::QueryDeviceType(api_, type);
}

int CVMSETDlg::DoEnableDevice(int enable) {
    return vmset::EnableDevice(api_, enable);
}

int CVMSETDlg::DoWriteMAC(const vmset::MacBytes& mac) {
    if (!vmset::WriteMacAddress(api_, mac)) return 0;
    // The next terminal gets the next address; none is left after the last one of the series.
    vmset::MacBytes next = mac;
    Row("MAC Address")->SetValue(vmset::NextMacAddress(next) ? vmset::MacAddr2Str(next) : "");
    return 1;
}

int CVMSETDlg::DoRestart() {
    return vmset::RestartTerminal(api_);
}

int CVMSETDlg::DoAdjustSensor() {
    return vmset::AdjustSensor(api_);
}

int CVMSETDlg::DoTouchKeySenseWrite() {
    return vmset::WriteTouchKeySense(api_, touch_key_sense_);
}

int CVMSETDlg::DoResWrite(const QString& path) {
    return vmset::WriteResource(api_, path, *this);
}

int CVMSETDlg::DoEnroll_2000FP(const QString& path) {
    return vmset::EnrollTemplateBatch(api_, path, m_finger_count, *this);
}

// Hands the upgrade what it needs from the dialog: progress and status through OperationView,
// DoConnect for opening the link again, a clock, and the question to ask about an unmarked file. A
// type of 0x1234 is shown as 0x00001234, padded to eight digits.
int CVMSETDlg::DoFWUpgrade(const QString& path, int wait_for_restart) {
    vmset::FirmwareContext context{
        api_, *this, wait_clock ? *wait_clock : vmset::SystemWaitClock(),
        [this] { return DoConnect(); },
        [](const QString& file, qint64 size, uint32_t type) {
            return vmset::AskYesNo(
                QStringLiteral("The firmware file %1 (%2 bytes) carries no mark that shows it "
                               "fits this terminal (type 0x%3).\nSend it anyway?")
                    .arg(file)
                    .arg(size)
                    .arg(type, 8, 16, QChar('0')));
        }};
    return vmset::DoFWUpgrade(context, path, wait_for_restart);
}

int CVMSETDlg::DoSplashUpgrade(const QString& path) {
    vmset::SplashContext context{api_, *this,
                                 [](const QString& text) { vmset::ShowMessage(text); }};
    return vmset::DoSplashUpgrade(context, path);
}

// m_get_image_trigger is what DoEnableButtons shows in the check box on unlocking, and DoGetImage,
// DoGetImage256 and DoGetImageLumidigm pass it on.
int CVMSETDlg::DoGetImageTrigger() {
    return vmset::DoGetImageTrigger(api_, m_get_image_trigger);
}

int CVMSETDlg::DoGetImage() {
    return vmset::DoGetImage(api_, m_get_image_trigger, image_);
}

int CVMSETDlg::DoGetImage256() {
    return vmset::DoGetImage256(api_, m_get_image_trigger, image_);
}

int CVMSETDlg::DoGetImageLumidigm() {
    return vmset::DoGetImageLumidigm(api_, m_get_image_trigger, image_);
}

int CVMSETDlg::DoGetLCDImage() {
    return vmset::DoGetLCDImage(api_, image_);
}

int CVMSETDlg::DoCaptureScreen() {
    static platform::SocketIcmpEchoer sockets;
    return vmset::CaptureCurrentScreen(icmp_echoer ? *icmp_echoer : sockets,
                                       Row("IP Address")->GetValue().toString());
}

// Takes the result of a fetch that has already filled image_ and passes it on, so it can wrap the
// call in an operation's run. update() is needed because a window that is already visible at the
// same size would not repaint by itself.
int CVMSETDlg::ShowFetchedImage(int fetched) {
    if (!fetched) return 0;
    image_view_->ChangeDimension();
    image_view_->show();
    image_view_->update();
    return 1;
}

// operation_file_ is replaced even when the choice is cancelled; the empty path then makes the
// operation stop before the lock.
bool CVMSETDlg::PickOperationFile(int id, const QString& filter) {
    operation_file_ = pick_operation_file
                          ? pick_operation_file(id)
                          : QFileDialog::getOpenFileName(this, QString(), QString(), filter);
    return !operation_file_.isEmpty();
}

bool CVMSETDlg::TakeMacAddress() {
    if (vmset::MacAddrFromStr(Row("MAC Address")->GetValue().toString(), mac_)) return true;
    vmset::ShowMessage("Invalid \"MAC Address\"!");
    return false;
}

void CVMSETDlg::LoadTouchKeySense() {
    touch_key_sense_ =
        vmset::ReadTouchKeySense(QDir(program_folder_).filePath("touch_key_sense.txt"));
    for (int k = 0; k < vmset::kTouchKeys; ++k)
        qDebug("touch_key_sense[%d] = 0x%x", k, touch_key_sense_[k]);
}

void CVMSETDlg::Status(const QString& text) {
    status_->setText(text);
    status_->repaint();
}

void CVMSETDlg::Progress(int position) {
    progress_->setValue(position);
}

void CVMSETDlg::Poll() {
    ui_polling();
}

// Handles pending events in the middle of an operation. Clicks may arrive here, but the buttons
// are disabled until RunOperation unlocks them, so no second operation can start inside the first.
void CVMSETDlg::ui_polling() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// Used at start, after Load profile and after Save profile. Title, grid and stored setting change
// only once the file has loaded, so the next session starts with the last file that worked.
void CVMSETDlg::DoSetDefProfilePath(const QString& path) {
    if (path.isEmpty()) return;
    QString refusal;
    if (p_profile->Load(path, &refusal) != 1) {
        // A file that cannot be opened changes nothing, silently; one far larger than any
        // profile is said so, and is not made the default.
        if (!refusal.isEmpty()) vmset::ShowMessage(refusal);
        return;
    }
    setWindowTitle(kCaption + " [ " + path + " ]");
    DoWriteToUI(1);
    QSettings().setValue("default_profile_path", path);
}

void CVMSETDlg::OnLoadProfile() {
    const QString path = pick_profile_path ? pick_profile_path(false)
                                           : QFileDialog::getOpenFileName(this, "Load profile");
    if (!path.isEmpty()) DoSetDefProfilePath(path);
}

void CVMSETDlg::OnSaveProfile() {
    if (!DoReadFromUI(1)) return;
    // The file dialog asks before it overwrites a file.
    const QString path = pick_profile_path ? pick_profile_path(true)
                                           : QFileDialog::getSaveFileName(this, "Save profile");
    if (path.isEmpty()) return;
    // Loading the file just saved also makes it the default and puts its path in the title.
    if (p_profile->Save(path)) DoSetDefProfilePath(path);
}

void CVMSETDlg::OnTimer1() {
    if (auto* row = grid_->Find("Date/Time"))
        row->SetValue(vmset::CurrentLocalClock()().toString("MM/dd/yy HH:mm:ss"));
}

// Also fires between operations, while the bar is hidden. GetPercentX is scaled by 100 to match
// the bar's range of 0 to 10000, so 42.5 gives 4250.
void CVMSETDlg::OnTimer2() {
    progress_->setValue(static_cast<int>(api_.GetPercentX() * 100));
}

void CVMSETDlg::closeEvent(QCloseEvent* event) {
    // An operation runs while the grid is locked: its link must be closed first.
    if (!grid_->isEnabled()) {
        event->ignore();
        return;
    }
    event->accept();
    // QDialog::done is called directly because the reject() of this class does nothing.
    QDialog::done(QDialog::Rejected);
}

// Swallows Escape and Enter, which QDialog would take as cancel and as a click on the default
// button.
void CVMSETDlg::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Escape:
        case Qt::Key_Return:
        case Qt::Key_Enter:
            event->accept();
            return;
        default:
            QDialog::keyPressEvent(event);
    }
}

// Left empty so that QDialog's own routes to it cannot close the window; closeEvent is the way
// out.
void CVMSETDlg::reject() {}

void CVMSETDlg::accept() {}

void CVMSETDlg::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    menu.addAction("&About VMSET...", this, &CVMSETDlg::ShowAbout);
    menu.exec(event->globalPos());
}

void CVMSETDlg::ShowAbout() {
    QDialog about(this);
    about.setWindowTitle("About VMSET");
    auto* icon = new QLabel(&about);
    icon->setPixmap(vmset::VmsetIcon().pixmap(32, 32));
    icon->setGeometry(X(11), Y(14), 32, 32);
    auto* text = new QLabel("VMSET, Version 1.0.13.150818", &about);
    text->setGeometry(X(40), Y(14), X(119), Y(8));
    auto* ok = new QPushButton("OK", &about);
    ok->setDefault(true);
    ok->setGeometry(X(113), Y(41), X(50), Y(14));
    // about is a plain QDialog, so its accept() does close it, unlike the one above.
    connect(ok, &QPushButton::clicked, &about, &QDialog::accept);
    about.setFixedSize(X(170), Y(62));
    about.exec();
}
