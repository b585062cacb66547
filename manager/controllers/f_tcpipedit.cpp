/*
 * Sets up the shared RowEditor for TCP/IP rows by giving it the column type, box prefix and six
 * label names; loading, checking and saving stay in the base class.
 */
#include "controllers/f_tcpipedit.h"

#include <QLabel>

#include "config/form_font.h"
#include "config/mod_mutilanguage.h"

F_TcpipEdit::F_TcpipEdit(QTableWidget& grid, QWidget* parent)
    : RowEditor(grid, controllers::CommType::Tcpip, "txtTcpIp",
                {QStringLiteral("Label3_0"), QStringLiteral("Label1_0"),
                 QStringLiteral("lblIPAddress_0"), QStringLiteral("lblPortNo_0"),
                 QStringLiteral("lblPassword_0"), QStringLiteral("lblFire_0")},
                parent) {
    setObjectName(QStringLiteral("F_TcpipEdit"));
    // Labels count from 1, so this is lblFire_0, the last name in the list.
    Label(6)->setText(QStringLiteral("Fire(0,1)"));
    Mod_MutiLanguage::SetLanguage_TcpipEdit(this);
    ApplyFormFont(this);
}

void F_TcpipEdit::TcpipEdit(int32_t& row) {
    LoadRow(row);
}
