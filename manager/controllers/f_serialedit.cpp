/*
 * Sets up the shared row editor for serial rows with its box name and three labels, then applies
 * the language texts and font; SerialEdit passes the row to LoadRow.
 */
#include "controllers/f_serialedit.h"

#include "config/form_font.h"
#include "config/mod_mutilanguage.h"

F_SerialEdit::F_SerialEdit(QTableWidget& grid, QWidget* parent)
    : RowEditor(grid, controllers::CommType::Serial, "txtSerial",
                {QStringLiteral("Label3_1"), QStringLiteral("Label1_1"),
                 QStringLiteral("lblIPAddress_1")},
                parent) {
    setObjectName(QStringLiteral("F_SerialEdit"));
    Mod_MutiLanguage::SetLanguage_SerialEdit(this);
    ApplyFormFont(this);
}

void F_SerialEdit::SerialEdit(int32_t& row) {
    LoadRow(row);
}
