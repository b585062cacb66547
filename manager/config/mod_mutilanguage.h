// The caption setters: one per form, each writing that form's texts from the text table.
// Forms name their controls as the tables list them (control array member i as "Name_i")
// and call their setter when they load, then ApplyFormFont.
#pragma once

#include <span>

#include "config/caption_table.h"

class QWidget;

namespace Mod_MutiLanguage {

struct FormCaptions {
    const char* form;  // "F_SetConfig"
    std::span<const CaptionRow> rows;
};

// Every form's caption table.
std::span<const FormCaptions> AllFormCaptions();

void SetLanguage_PanelState(QWidget* form);
void SetLanguage_Granted1(QWidget* form);
void SetLanguage_Granted2(QWidget* form);
void SetLanguage_Granted3(QWidget* form);
void SetLanguage_Granted4(QWidget* form);
void SetLanguage_Granted5(QWidget* form);
void SetLanguage_Granted6(QWidget* form);
void SetLanguage_MainLogin(QWidget* form);
void SetLanguage_MainScreen(QWidget* form);
void SetLanguage_PanelMap(QWidget* form);
void SetLanguage_PanelMapSet(QWidget* form);
void SetLanguage_PrintEvent(QWidget* form);
void SetLanguage_PrintUser(QWidget* form);
void SetLanguage_SetCommunication(QWidget* form);
void SetLanguage_SetConfig(QWidget* form);
void SetLanguage_SetSystemManagement(QWidget* form);
void SetLanguage_SetHoliday(QWidget* form);
void SetLanguage_SetTimezone(QWidget* form);
void SetLanguage_SetSpecialFunction(QWidget* form);
void SetLanguage_TAttendance(QWidget* form);
void SetLanguage_SetController(QWidget* form);
// Also, with INTER position 8 on, four labels take fixed Korean texts in purple.
void SetLanguage_SetUserDatabase(QWidget* form);
void SetLanguage_SetUserExcel(QWidget* form);
void SetLanguage_SetUserSearch(QWidget* form);
void SetLanguage_UserSend(QWidget* form);
void SetLanguage_ViewAccess(QWidget* form);
void SetLanguage_ViewUserList(QWidget* form);
void SetLanguage_PanelInOut(QWidget* form);
void SetLanguage_PanelInOutSet(QWidget* form);
void SetLanguage_TSAAttendance(QWidget* form);
void SetLanguage_TSASet(QWidget* form);
void SetLanguage_TSAWorkSch(QWidget* form);
void SetLanguage_TSAUserSet(QWidget* form);
void SetLanguage_TSAViewEvent(QWidget* form);
void SetLanguage_TSAViewUserDB(QWidget* form);
void SetLanguage_TSAParaG(QWidget* form);
void SetLanguage_TSAParaM(QWidget* form);
void SetLanguage_TSAParaP(QWidget* form);
void SetLanguage_PanelServer(QWidget* form);
void SetLanguage_TcpipEdit(QWidget* form);
void SetLanguage_SerialEdit(QWidget* form);

}  // namespace Mod_MutiLanguage
