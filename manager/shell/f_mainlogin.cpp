#include "shell/f_mainlogin.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <initializer_list>
#include <vector>

#include "config/error_log.h"
#include "config/form_font.h"
#include "config/job_thread.h"
#include "config/message_box.h"
#include "config/mod_languagetable.h"
#include "config/mod_mutilanguage.h"
#include "data/login_masters.h"
#include "data/user_password.h"
#include "data/user_table.h"
#include "shell/program_state.h"

namespace shell {

namespace {
// Window events run while a password is checked: the table may change meanwhile.
constexpr int kCheckTries = 3;
}  // namespace

int FindLoginUser(const QString& id, const QString& password) {
    if (id.isEmpty() || id == QLatin1String("None")) return 0;
    const members::UserTable& t = members::Users();
    for (int tries = 0; tries < kCheckTries; ++tries) {
        // Only an equal ID is worth a password check: each check is a slow hash.
        std::vector<int> at;
        QStringList user_ids, stored;
        for (int i = 1; i <= t.UserTableCount; ++i) {
            if (t.ID[i] != id) continue;
            at.push_back(i);
            user_ids << t.UserID[i];
            stored << t.Password[i];
        }
        if (at.empty()) return 0;
        UserPassword::FirstMatch found;
        RunOffWindowThread(
            [&found, stored, password] { found = UserPassword::FindFirstMatch(stored, password); });
        if (found.position < 0) return 0;
        const int i = at[static_cast<size_t>(found.position)];
        const qsizetype k = found.position;
        if (i <= t.UserTableCount && t.UserID[i] == user_ids[k] && t.ID[i] == id &&
            t.Password[i] == stored[k]) {
            Mod_Database::StoreRehash(i, stored[k], found.rehash);
            return i;
        }
    }
    return 0;
}

}  // namespace shell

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
    grid->addLayout(buttons, 2, 0, 1, 3);
    connect(cmdOK, &QPushButton::clicked, this, &F_MainLogin::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &F_MainLogin::cmdCancel_Click);
    TimerDelay1000.setInterval(kAutoCloseMs);
    connect(&TimerDelay1000, &QTimer::timeout, this, &F_MainLogin::TimerDelay1000_Timer);
}

void F_MainLogin::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (loaded_) return;
    loaded_ = true;
    Form_Load();
    setFixedSize(sizeHint());
    if (const QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
}

void F_MainLogin::Form_Load() {
    Mod_MutiLanguage::SetLanguage_MainLogin(this);
    ApplyFormFont(this);
    if (members::HasLoginMaster(members::Users())) return;
    // Without a master who can log in nobody could ever set one up, so everybody is let in;
    // each such login is logged, since it passes no check at all.
    no_master_ = true;
    shell::LoginPrivilege() = QStringLiteral("Master");
    shell::LoginName() = QStringLiteral("-----");
    shell::LoginUserID() = QStringLiteral("None");
    shell::LoginUserName() = QStringLiteral("None");
    mdl_function::fnc_ErrorLog({0,
                                QStringLiteral("no master user with a login ID and a password: "
                                               "logged in as Master without a password"),
                                QStringLiteral("Portora_DUZE")},
                               QStringLiteral("F_MainLogin - Form_Load"));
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

void F_MainLogin::TimerDelay1000_Timer() {
    ++AutoCloseTicks;
    if (AutoCloseTicks <= 0) return;
    TimerDelay1000.stop();
    AutoCloseTicks = 0;
    accept();
}

void F_MainLogin::cmdOK_Click() {
    if (checking_) return;
    checking_ = true;
    QWidget* focused = focusWidget();
    for (QWidget* w : std::initializer_list<QWidget*>{txtID, txtPassword, cmdOK, cmdCancel})
        w->setEnabled(false);
    const int i = shell::FindLoginUser(txtID->text(), txtPassword->text());
    for (QWidget* w : std::initializer_list<QWidget*>{txtID, txtPassword, cmdOK, cmdCancel})
        w->setEnabled(true);
    if (focused) focused->setFocus();
    checking_ = false;
    if (i == 0) {
        ShowMessage(Text(285), Text(272), MsgButtons::Ok);
        return;
    }
    const members::UserTable& t = members::Users();
    shell::LoginPrivilege() =
        members::IsMasterClass(t.UserClass[i]) ? QStringLiteral("Master") : QStringLiteral("User");
    shell::LoginUserID() = t.UserID[i];
    shell::LoginUserName() = t.DisplayName[i];
    shell::LoginName() = t.DisplayName[i];
    accept();
}

void F_MainLogin::cmdCancel_Click() {
    reject();
}

void F_MainLogin::reject() {
    // Esc while a password is checked: the check ends first.
    if (!checking_) QDialog::reject();
}
