/*
 * Lays out the enrolment form, loads the fingerprint engine and acts as the view a running
 * Enrolment reports to. Register runs on the window's own thread inside OnRegisterStart, and the
 * form stays responsive because Enrolment keeps calling Pump; clicks, Esc and close requests
 * therefore arrive nested inside that call. Exit, Esc, the close box and close signals meet in
 * EndProgram, which during an enrolment only asks for a stop and sets endPending_. OnRegisterStart
 * then completes the ending, so that the engine is not unloaded beneath a call still on the stack.
 */
#include "cravixdlg.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QSocketNotifier>

#include "about_dlg.h"
#include "platform/close_signals.h"
#include "user_id.h"

namespace ravix {

namespace {

class BoxMessages : public RavixMessages {
  public:
    explicit BoxMessages(QWidget* parent) : parent_(parent) {}
    // Modal: the call returns only once the box is dismissed, so an enrolment that shows a message
    // waits here.
    void Show(const QString& text) override { QMessageBox::information(parent_, "Ravix", text); }

  private:
    QWidget* parent_;
};

class BellBeeps : public RavixBeeps {
  public:
    void Beep(unsigned) override { QApplication::beep(); }
};

// Dialog units of the form to pixels, so that the picture at (15, 49) clears the status line
// and the buttons' group.
QRect Units(int x, int y, int w, int h) {
    // Integer arithmetic rounds down: the group at (145, 27, 86, 161) becomes (290, 47, 172, 281),
    // to the right of the picture, whose 256 pixels start at x = 15 and end before 271.
    return QRect(x * 2, y * 7 / 4, w * 2, h * 7 / 4);
}

}  // namespace

CRavixDlg::CRavixDlg(const QString& argument, std::filesystem::path programFolder,
                     RavixMessages* messages, RavixBeeps* beeps)
    : folder_(std::move(programFolder)), messages_(messages), beeps_(beeps) {
    // Null arguments get built-in versions owned by the dialog; this must precede OpenEngine,
    // which already shows messages and beeps.
    if (!messages_) {
        ownMessages_ = std::make_unique<BoxMessages>(this);
        messages_ = ownMessages_.get();
    }
    if (!beeps_) {
        ownBeeps_ = std::make_unique<BellBeeps>();
        beeps_ = ownBeeps_.get();
    }
    setWindowTitle("Get Finger Templete (TXR-846)");
    auto* group = new QGroupBox(this);
    group->setGeometry(Units(145, 27, 86, 161));
    status_ = new QLabel(this);
    status_->setObjectName("status");
    status_->setAlignment(Qt::AlignCenter);
    status_->setFrameStyle(QFrame::Box | QFrame::Plain);
    status_->setGeometry(Units(6, 7, 225, 20));
    start_ = new QPushButton("Register Start", this);
    start_->setGeometry(Units(154, 39, 68, 25));
    stop_ = new QPushButton("Stop", this);
    stop_->setGeometry(Units(154, 74, 68, 25));
    exit_ = new QPushButton("Exit", this);
    exit_->setGeometry(Units(154, 109, 68, 25));
    // Otherwise QDialog would let Enter in the form press one of these buttons.
    for (QPushButton* b : {start_, stop_, exit_}) b->setAutoDefault(false);
    (new QLabel("ID :", this))->setGeometry(Units(155, 144, 14, 10));
    id_ = new QLineEdit(this);
    id_->setGeometry(Units(170, 141, 53, 14));
    id_->setEnabled(false);
    (new QLabel("Finger No :", this))->setGeometry(Units(155, 168, 38, 10));
    one_ = new QRadioButton("1", this);
    one_->setGeometry(Units(193, 167, 16, 10));
    two_ = new QRadioButton("2", this);
    two_->setGeometry(Units(210, 167, 16, 10));
    // Radio buttons with one parent exclude each other, so reading two_ alone tells whether two
    // fingers are wanted.
    one_->setChecked(true);
    picture_ = new QLabel(this);
    picture_->setGeometry(15, 49, static_cast<int>(kImageSide), static_cast<int>(kImageSide));
    setFixedSize(Units(0, 0, 238, 194).size());
    connect(start_, &QPushButton::clicked, this, [this] { OnRegisterStart(); });
    connect(stop_, &QPushButton::clicked, this, [this] { OnStop(); });
    connect(exit_, &QPushButton::clicked, this, [this] { OnExit(); });
    // Qt has no window menu of its own: the about item sits in the dialog's context menu.
    auto* about = new QAction("&About Ravix...", this);
    connect(about, &QAction::triggered, this, [this] { OnAbout(); });
    addAction(about);
    setContextMenuPolicy(Qt::ActionsContextMenu);

    userId_ = UserIdFromArgument(argument.toStdString());
    id_->setText(QString::number(userId_));
    // Comes after the widgets exist, as it writes to status_ and start_.
    OpenEngine();
    stop_->setEnabled(false);
}

CRavixDlg::~CRavixDlg() {
    CloseEngine();
}

QString CRavixDlg::Status() const {
    return status_->text();
}

void CRavixDlg::OpenEngine() {
    // On failure enrolment_ stays null, which is why the handlers test it before use.
    if (!library_.Load(EnginePath(folder_))) {
        messages_->Show("Can't load the FP library.");
        status_->setText("Can't load the FP library.");
        start_->setEnabled(false);
        return;
    }
    enrolment_ = std::make_unique<Enrolment>(library_.Entry(), *this, folder_);
    if (library_.Entry()(kFpOpen, 6, 0, 0) == 0) {
        status_->setText("FP Engine Opened.");
        beeps_->Beep(kBeepExclamation);
        start_->setEnabled(true);
    } else {
        start_->setEnabled(false);
        status_->setText("FP Engine Open fail!. Please restart program!");
        beeps_->Beep(kBeepOk);
    }
}

void CRavixDlg::CloseEngine() {
    // Unload clears the entry, so the destructor's call after EndProgram does nothing and kFpClose
    // is not sent twice.
    if (library_.Entry()) {
        library_.Entry()(kFpClose, 0, 0, 0);
        library_.Unload();
    }
}

void CRavixDlg::OnRegisterStart() {
    // Pump can deliver events while Register is still on the stack; a second start is turned away
    // here.
    if (!enrolment_ || enrolment_->Running()) return;
    enrolment_->Register(userId_, two_->isChecked());
    // A close asked for meanwhile waited for the engine's last call.
    if (endPending_) EndProgram();
}

void CRavixDlg::OnAbout() {
    CAboutDlg box(this);
    box.exec();
}

void CRavixDlg::OnStop() {
    if (enrolment_) enrolment_->RequestStop();
}

void CRavixDlg::EndProgram() {
    if (enrolment_ && enrolment_->Running()) {
        enrolment_->RequestStop();
        endPending_ = true;
        return;
    }
    // A request to end may come again; ended_ lets the engine's closing and the final beep happen
    // once.
    if (ended_) return;
    ended_ = true;
    CloseEngine();
    beeps_->Beep(kBeepExclamation);
    QDialog::done(QDialog::Rejected);
}

void CRavixDlg::EndOnCloseSignals() {
    const int socket = platform::CloseSignalSocket();
    if (socket < 0) return;
    // The dialog owns the notifier. Its handler calls close(), so a signal goes through closeEvent
    // and can be held back by a running enrolment.
    auto* notifier = new QSocketNotifier(socket, QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [this] {
        platform::TakeCloseSignal();
        close();
    });
}

void CRavixDlg::OnExit() {
    EndProgram();
}

void CRavixDlg::reject() {
    EndProgram();
}

void CRavixDlg::closeEvent(QCloseEvent* event) {
    EndProgram();
    // Not ended means an enrolment is still unwinding: the window must stay until OnRegisterStart
    // calls EndProgram again.
    if (!ended_) event->ignore();
}

void CRavixDlg::SetStatus(const std::string& text) {
    status_->setText(QString::fromStdString(text));
}

void CRavixDlg::ShowMessage(const std::string& text) {
    messages_->Show(QString::fromStdString(text));
}

void CRavixDlg::Beep(unsigned kind) {
    beeps_->Beep(kind);
}

void CRavixDlg::ShowPicture(std::span<const uint8_t, kImageSize> grey) {
    // Kept as the label's pixmap, so the picture survives repaints.
    const QImage image(grey.data(), static_cast<int>(kImageSide), static_cast<int>(kImageSide),
                       static_cast<int>(kImageSide), QImage::Format_Grayscale8);
    // The image only wraps the caller's buffer, which the next capture overwrites; copy() gives
    // the picture its own pixels.
    picture_->setPixmap(QPixmap::fromImage(image.copy()));
}

void CRavixDlg::Pump() {
    QApplication::processEvents();
}

void CRavixDlg::SetButtons(bool startEnabled, bool stopEnabled) {
    start_->setEnabled(startEnabled);
    stop_->setEnabled(stopEnabled);
}

}  // namespace ravix
