/*
 * Shows what the client monitoring server does and passes events on to it. The constructor builds
 * one row per client slot, then creates the server as a child and connects its signals, which from
 * then on update the rows and the port line. SendActiveEvent hands each event straight to the
 * server. Closing hides the window, so the server lives until the window object is destroyed.
 */
#include "monitor/f_panelserver.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "config/form_font.h"
#include "config/mod_languagetable.h"
#include "config/mod_mutilanguage.h"
#include "config/setup_config.h"

namespace {

using Mod_LanguageTable::Text;

// The files a client can ask for; the in/out file is code 3 and the time-shift file 4 although
// the lines name them the other way round.
const char* const kInfoLines[] = {
    " 1. Database File : App - Database\\Database.MDB ",
    " 2. System Setup File : App - SystemSetup\\Setup.INI",
    " 3. TimeShift Setup File : App - SystemSetup\\ATTSetup.INI",
    " 4. User In/Out Setup File : App - SystemSetup\\QDXUSetup.INI",
    " 5. History folder : APP - History\\",
    " 6. Multi Language folder : APP - MultiLanguage\\",
};

}  // namespace

// Fills in only the bind and allow settings; the port and any other option keep the defaults of
// ClientServerOptions. As the constructor's default argument it runs at each such construction, so
// the setup must be loaded by then.
monitor::ClientServerOptions F_PanelServer::OptionsFromSetup() {
    monitor::ClientServerOptions options;
    options.bind = Setup().ClientBind;
    options.allow = Setup().ClientAllow;
    return options;
}

F_PanelServer::F_PanelServer(QWidget* parent, monitor::ClientServerOptions options)
    : QDialog(parent) {
    setObjectName(QStringLiteral("F_PanelServer"));
    // A fixed tool window: no minimise or maximise box, no task-bar button.
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    auto* grid = new QGridLayout;
    auto* head_no = new QLabel(this);
    head_no->setObjectName(QStringLiteral("SSPanelComm_2"));
    auto* head_msg = new QLabel(this);
    head_msg->setObjectName(QStringLiteral("SSPanelComm_0"));
    grid->addWidget(head_no, 0, 0, 1, 2);
    grid->addWidget(head_msg, 0, 2);
    // Rows count from 1 to match the server's slot numbers, which the signal handlers use directly
    // as indexes; element 0 of both arrays stays null.
    for (int i = 1; i <= monitor::kClientSlots; ++i) {
        auto* number = new QLabel(QString::number(i), this);
        txtIp[i] = new QLineEdit(this);
        txtIp[i]->setObjectName(QStringLiteral("txtIp_%1").arg(i));
        txtIp[i]->setReadOnly(true);
        txtIp[i]->setFixedWidth(110);
        txtMSG[i] = new QLineEdit(this);
        txtMSG[i]->setObjectName(QStringLiteral("txtMSG_%1").arg(i));
        txtMSG[i]->setReadOnly(true);
        txtMSG[i]->setMinimumWidth(460);
        grid->addWidget(number, i, 0);
        grid->addWidget(txtIp[i], i, 1);
        grid->addWidget(txtMSG[i], i, 2);
    }
    LabelPort = new QLabel(this);
    LabelPort->setObjectName(QStringLiteral("LabelPort"));
    // Reads the port while the options are still whole; they are moved into the server further
    // down.
    LabelPort->setText(QStringLiteral("Port = ") + QString::number(options.port));
    QStringList lines;
    for (const char* line : kInfoLines) lines << QString::fromLatin1(line);
    LabelInfo = new QLabel(lines.join(u'\n'), this);
    LabelInfo->setObjectName(QStringLiteral("LabelInfo"));
    LabelInfo->setFrameShape(QFrame::StyledPanel);
    auto* info = new QVBoxLayout;
    info->addWidget(LabelPort);
    info->addWidget(LabelInfo);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(info);
    // Ties the window to the layout's size hint, so it resizes itself when Form_Load changes texts
    // or font.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    server_ = new monitor::ClientServer(std::move(options), this);
    connect(server_, &monitor::ClientServer::SlotChanged, this, [this](int slot, bool connected) {
        // Despite its name the field shows a state text from the language table, entry 82 when
        // connected and 301 when not. On a disconnect the last message stays readable.
        txtIp[slot]->setText(Text(connected ? 82 : 301));
        // A new client starts with no message of the one that had the slot before.
        if (connected) txtMSG[slot]->clear();
    });
    connect(server_, &monitor::ClientServer::SlotMessage, this,
            [this](int slot, const QString& text) { txtMSG[slot]->setText(text); });
    // The server's text replaces the whole "Port = " line, not just the number.
    connect(server_, &monitor::ClientServer::ListenerChanged, LabelPort, &QLabel::setText);
    Form_Load();
}

// Runs last in the constructor, because both calls work on the finished window.
void F_PanelServer::Form_Load() {
    Mod_MutiLanguage::SetLanguage_PanelServer(this);
    ApplyFormFont(this);
}

void F_PanelServer::SendActiveEvent(const EventRecord& event) {
    server_->SendActiveEvent(event);
}

void F_PanelServer::closeEvent(QCloseEvent* event) {
    // An ignored close event ends the close here, so Qt would not delete the window, and the
    // server with it, even if it were marked for deletion on close.
    event->ignore();
    hide();
}
