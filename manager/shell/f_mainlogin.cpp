/*
 * Asks the operator for an ID and a password and leaves an accepted login in the program's shared
 * login values. Showing the window loads its texts once and asks Member for its state; Follow then
 * picks between waiting for input, showing a read error and the timed login without a master. A
 * refused login and the timer's tick both ask Member again, so the window can change between these
 * states while it is open. The caller learns the outcome from the dialog's result, accepted or
 * rejected.
 */
#include "shell/f_mainlogin.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <initializer_list>

#include "config/error_log.h"
#include "config/form_font.h"
#include "config/message_box.h"
#include "config/mod_languagetable.h"
#include "config/mod_mutilanguage.h"
#include "data/login_check.h"
#include "shell/program_state.h"

namespace {

using Mod_LanguageTable::Text;

}  // namespace

F_MainLogin::F_MainLogin(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName(QStringLiteral("F_MainLogin"));
    setModal(true);
    auto* grid = new QGridLayout(this);
    auto* picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("Image1"));
    picture->setPixmap(style()->standardPixmap(QStyle::SP_DialogYesButton).scaled(48, 48));
    grid->addWidget(picture, 0, 0, 2, 1);
    auto* id_label = new QLabel(this);
    id_label->setObjectName(QStringLiteral("lblLabels_0"));
    auto* password_label = new QLabel(this);
    password_label->setObjectName(QStringLiteral("lblLabels_1"));
    txtID = new QLineEdit(this);
    txtID->setObjectName(QStringLiteral("txtID"));
    txtPassword = new QLineEdit(this);
    txtPassword->setObjectName(QStringLiteral("txtPassword"));
    txtPassword->setEchoMode(QLineEdit::Password);
    grid->addWidget(id_label, 0, 1);
    grid->addWidget(txtID, 0, 2);
    grid->addWidget(password_label, 1, 1);
    grid->addWidget(txtPassword, 1, 2);
    cmdOK = new QPushButton(this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setDefault(true);
    cmdCancel = new QPushButton(this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    lblError = new QLabel(this);
    lblError->setObjectName(QStringLiteral("lblError"));
    lblError->setWordWrap(true);
    lblError->setVisible(false);
    grid->addWidget(lblError, 2, 0, 1, 3);
    grid->addLayout(buttons, 3, 0, 1, 3);
    connect(cmdOK, &QPushButton::clicked, this, &F_MainLogin::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &F_MainLogin::cmdCancel_Click);
    TimerDelay1000.setInterval(kAutoCloseMs);
    connect(&TimerDelay1000, &QTimer::timeout, this, &F_MainLogin::TimerDelay1000_Timer);
}

void F_MainLogin::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A dialog that is hidden and shown again keeps its state and its place: texts, font and
    // Member's state are loaded once per object.
    if (loaded_) return;
    loaded_ = true;
    Form_Load();
    // Form_Load comes first because its texts, its font and a visible error label all count in the
    // size hint.
    setFixedSize(sizeHint());
    if (const QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
}

void F_MainLogin::Form_Load() {
    Mod_MutiLanguage::SetLanguage_MainLogin(this);
    ApplyFormFont(this);
    Follow(members::AskLoginMaster());
}

// Unreadable ends the timed login just as a usable master does: for both, the timer stops and the
// boxes are emptied of "No Master" and enabled again; only the error label differs.
void F_MainLogin::Follow(const members::LoginMasterState& state) {
    if (state.status == members::LoginMasterState::NoMaster) {
        ShowNoMaster();
        return;
    }
    if (no_master_) {
        // A master who can log in appeared since the window opened: he is asked for.
        no_master_ = false;
        TimerDelay1000.stop();
        AutoCloseTicks = 0;
        for (QLineEdit* box : {txtID, txtPassword}) {
            box->clear();
            box->setPalette(palette());
        }
        for (QWidget* w : std::initializer_list<QWidget*>{txtID, txtPassword, cmdOK, cmdCancel})
            w->setEnabled(true);
    }
    ShowError(state.status == members::LoginMasterState::Unreadable ? state.error : QString());
}

void F_MainLogin::ShowNoMaster() {
    ShowError(QString());
    // A repeated call leaves the running timer alone, so the wait does not begin afresh.
    if (no_master_) return;
    no_master_ = true;
    TimerDelay1000.start();
    for (QLineEdit* box : {txtID, txtPassword}) {
        box->setText(QStringLiteral("No Master"));
        box->setEnabled(false);
        QPalette inactive = box->palette();
        inactive.setColor(QPalette::Base, palette().color(QPalette::Inactive, QPalette::Window));
        box->setPalette(inactive);
    }
    cmdOK->setEnabled(false);
    cmdCancel->setEnabled(false);
}

void F_MainLogin::ShowError(const QString& error) {
    if (error.isEmpty()) {
        lblError->clear();
        lblError->setVisible(false);
        return;
    }
    const QString text = members::LoginUnreadableText(error);
    // The label holds the last text shown, so an error that repeats is logged once; after a call
    // with an empty error has cleared the label, the same error is logged again.
    if (lblError->text() != text)
        mdl_function::fnc_ErrorLog({0, text, QStringLiteral("Portora_DUZE")},
                                   QStringLiteral("F_MainLogin"));
    lblError->setText(text);
    lblError->setVisible(true);
}

void F_MainLogin::TimerDelay1000_Timer() {
    ++AutoCloseTicks;
    // AutoCloseTicks starts at 0, so the first tick makes it 1 and goes on: the wait is one
    // interval of 1000 ms.
    if (AutoCloseTicks <= 0) return;
    // Stopped before Member is asked; if the state has changed, Follow clears no_master_, and only
    // a later ShowNoMaster starts the timer again.
    TimerDelay1000.stop();
    AutoCloseTicks = 0;
    // Asked again at the moment everybody would be let in: another program copy may have made a
    // master who can log in meanwhile, or the database may have gone.
    const members::LoginMasterState state = members::AskLoginMaster();
    if (state.status != members::LoginMasterState::NoMaster) {
        Follow(state);
        return;
    }
    // Without a master who can log in nobody could ever set one up, so everybody is let in;
    // each such login is logged, since it passes no check at all.
    shell::LoginPrivilege() = QStringLiteral("Master");
    shell::LoginName() = QStringLiteral("-----");
    shell::LoginUserID() = QStringLiteral("None");
    shell::LoginUserName() = QStringLiteral("None");
    mdl_function::fnc_ErrorLog({0,
                                QStringLiteral("no master user with a login ID and a password: "
                                               "logged in as Master without a password"),
                                QStringLiteral("Portora_DUZE")},
                               QStringLiteral("F_MainLogin - TimerDelay1000_Timer"));
    accept();
}

void F_MainLogin::cmdOK_Click() {
    // The window handles events while AskLogin runs, so checking_ stops a second check from
    // starting inside the first and makes reject() do nothing meanwhile.
    if (checking_ || no_master_) return;
    checking_ = true;
    // Qt moves the focus away from a widget that is disabled, so the one in use is remembered and
    // gets it back after the check.
    QWidget* focused = focusWidget();
    for (QWidget* w : std::initializer_list<QWidget*>{txtID, txtPassword, cmdOK, cmdCancel})
        w->setEnabled(false);
    const members::LoginAnswer answer = members::AskLogin(txtID->text(), txtPassword->text());
    for (QWidget* w : std::initializer_list<QWidget*>{txtID, txtPassword, cmdOK, cmdCancel})
        w->setEnabled(true);
    if (focused) focused->setFocus();
    checking_ = false;
    if (answer.status == members::LoginAnswer::LoggedIn) {
        ShowError(QString());
        // LoginName takes the display name here, unlike the timed login, which sets it to "-----"
        // and the ID and user name to "None".
        shell::LoginPrivilege() = answer.master ? QStringLiteral("Master") : QStringLiteral("User");
        shell::LoginUserID() = answer.userID;
        shell::LoginUserName() = answer.displayName;
        shell::LoginName() = answer.displayName;
        accept();
        return;
    }
    if (answer.status == members::LoginAnswer::Unreadable) {
        ShowError(answer.error);
        ShowMessage(members::LoginUnreadableText(answer.error), Text(272), MsgButtons::Ok);
        return;
    }
    // The last master who could log in may have gone at another program copy, or the database
    // may be readable again after an error: the window follows Member.
    const members::LoginMasterState state = members::AskLoginMaster();
    // No message on this path: ShowNoMaster has disabled the boxes, and the timer decides from now
    // on.
    if (state.status == members::LoginMasterState::NoMaster) {
        ShowNoMaster();
        return;
    }
    // NoMaster is ruled out by now, so this either clears an old error or shows the present one
    // before the message opens.
    Follow(state);
    ShowMessage(Text(285), Text(272), MsgButtons::Ok);
}

void F_MainLogin::cmdCancel_Click() {
    reject();
}

void F_MainLogin::reject() {
    // Esc while a password is checked: the check ends first.
    if (!checking_) QDialog::reject();
}
