/*
 * Captions the program's forms from the language table. Constant tables pair control names with
 * patterns, and each SetLanguage_ function hands its table through Apply to ApplyCaptions together
 * with the program-wide texts. In a pattern {n} stands for entry n and the rest is literal, so
 * "{98}(1-900)" shows entry 98 followed by the range. The texts are read at the call, so the
 * language has to be loaded before a form is captioned. AllFormCaptions gives out the same tables
 * by form name, so a new form needs a table, a row in kForms and a function.
 */
#include "config/mod_mutilanguage.h"

#include <QColor>
#include <QPalette>
#include <QWidget>

#include "config/setup_config.h"

namespace Mod_MutiLanguage {

namespace {

using Mod_LanguageTable::LanguageTable;

// Entry 14 captions the confirming button here and in other forms such as kMainLogin and
// kSetConfig, so rewording it in a language file changes them together.
const CaptionRow kPanelState[] = {{"", "{190}"}, {"cmdOK", "{14}"}, {"Label1", "{84}"}};

// Used by six forms, so a changed row changes all of them. Entry 1 is also what
// fnc_TranslateEventName returns for "Granted", which keeps this heading and the event's name the
// same. The six labels from LabelDepartment to LabelTelOffice share entry 38, the text they carry
// until something else is written to them.
const CaptionRow kGranted[] = {{"", "{1}"},
                               {"SSPanel1(0)", "{1}"},
                               {"Label1(3)", "{124}"},
                               {"Label1(4)", "{125}"},
                               {"Label1(5)", "{126}"},
                               {"Label1(7)", "{133}"},
                               {"Label1(8)", "{139}"},
                               {"Label1(9)", "{127}"},
                               {"LabelTime", "{168}"},
                               {"LabelUserName", "{102}"},
                               {"LabelUserID", "{105}"},
                               {"LabelControllerName", "{194}"},
                               {"LabelDepartment", "{38}"},
                               {"LabelPosition", "{38}"},
                               {"LabelCompanyID", "{38}"},
                               {"LabelSex", "{38}"},
                               {"LabelResidentNo", "{38}"},
                               {"LabelTelOffice", "{38}"}};

// Entries 98 and 113 also caption lblLabels(0) and lblLabels(1) of kSetController, and 113 stands
// before the range at lblPassword(0) in kSetCommunication, so a new wording has to fit all these
// places.
const CaptionRow kMainLogin[] = {{"", "{112}"},
                                 {"cmdOK", "{14}"},
                                 {"cmdCancel", "{15}"},
                                 {"lblLabels(0)", "{98}"},
                                 {"lblLabels(1)", "{113}"}};

// Text outside the braces is copied as it stands: an entry 89 reading "Total" would give "Total :
// ----".
const CaptionRow kMainScreen[] = {
    {"SSTabSystem", "{11}"}, {"SSTabAccess", "{12}"}, {"LabelTotalController", "{89} : ----"}};

// Control indexes have gaps: there is no row for Label1(6) or Label1(8). LabelUserID,
// LabelUserName and LabelControllerName use the entries they have in kGranted, and five detail
// labels share entry 38 as there, but LabelResidentNo has no row.
const CaptionRow kPanelMap[] = {{"", "{188}"},
                                {"cmdLock", "{225}"},
                                {"cmdSetting", "{189}"},
                                {"cmdCancel", "{18}"},
                                {"Label1(0)", "{77}"},
                                {"Label1(1)", "{81}"},
                                {"Label1(2)", "{194}"},
                                {"Label1(3)", "{124}"},
                                {"Label1(4)", "{125}"},
                                {"Label1(5)", "{126}"},
                                {"Label1(7)", "{133}"},
                                {"Label1(9)", "{127}"},
                                {"SSPanel6", "{77}"},
                                {"SSPanel2", "{248}"},
                                {"SSPanel7", "{155}"},
                                {"SSPanelEventName", "{10}"},
                                {"LabelUserID", "{105}"},
                                {"LabelUserName", "{102}"},
                                {"LabelControllerName", "{194}"},
                                {"LabelDepartment", "{38}"},
                                {"LabelPosition", "{38}"},
                                {"LabelCompanyID", "{38}"},
                                {"LabelSex", "{38}"},
                                {"LabelTelOffice", "{38}"},
                                {"ComboDoor", "{37}"}};

// Entry 189 is also the caption of cmdSetting in kPanelMap. cmdOK takes entry 25 here, not the 14
// it has in kMainLogin: a control's name does not tell its entry, so look it up in the form's own
// table. EventColor has the indexes 8, 9 and 18, where kSetConfig uses 0 to 7.
const CaptionRow kPanelMapSet[] = {{"", "{189}"},
                                   {"cmdOK", "{25}"},
                                   {"cmdMapSearch", "{28}"},
                                   {"ButtonCancel", "{18}"},
                                   {"EventColor(8)", "{33}"},
                                   {"EventColor(9)", "{244}"},
                                   {"EventColor(18)", "{245}"},
                                   {"SSPanel1(1)", "{131}"},
                                   {"SSPanel1(4)", "{193}"},
                                   {"SSPanel1(6)", "{246}"},
                                   {"SSPanel1(7)", "{247}"}};

// Some captions join two entries in an order fixed here: "{26} {175}" shows entry 26 and then 175
// in every language, so a translation can change the words but not their sequence. The indexes do
// not follow the pairs: Label1(4) and Label1(0) are 26 and 27 with 175, Label1(1) and Label1(2)
// the same two with 168. Entry 26 is also the shown name of the "Start" event.
const CaptionRow kPrintEvent[] = {
    {"", "{155} {52}"},          {"cmdSearch", "{28}"},       {"cmdCancel", "{18}"},
    {"cmdPrint", "{63}"},        {"Frame2", "{169}"},         {"Label1(0)", "{27} {175}"},
    {"Label1(1)", "{26} {168}"}, {"Label1(2)", "{27} {168}"}, {"Label1(4)", "{26} {175}"},
    {"Frame1(0)", "{155}"},      {"Frame1(1)", "{103}"},      {"Frame1(2)", "{193}"},
    {"Frame1(3)", "{125}"},      {"Frame1(4)", "{159}"},      {"LabelPercent", "{154}"}};

// Nearly the same rows as kTSAViewUserDB: this form has cmdCancel and no Frame1(1), the other the
// reverse. A pattern that should stay alike has to be changed in both.
const CaptionRow kPrintUser[] = {
    {"", "{103} {52}"},    {"cmdSearch", "{28}"}, {"cmdCancel", "{18}"}, {"cmdPrint", "{63}"},
    {"Frame1(0)", "{71}"}, {"Frame1(2)", "{73}"}, {"Frame1(3)", "{74}"}, {"LabelPercent", "{154}"}};

// For the paired labels index 0 is TCP/IP and index 1 serial, as in kTcpipEdit and kSerialEdit,
// but the tabs run the other way: Tab(0) has the serial entry 201, Tab(1) the TCP/IP entry 198.
// Despite its name, lblIPAddress(1) labels a serial setting from 1 to 30. The ranges in brackets
// are plain text and check nothing; a changed limit has to be written here and in the two edit
// tables.
const CaptionRow kSetCommunication[] = {{"", "{45}"},
                                        {"cmdUpdate", "{14}"},
                                        {"cmdCancel", "{15}"},
                                        {"cmdSerialAdd", "{19}"},
                                        {"cmdTcpAdd", "{19}"},
                                        {"cmdSerialDel", "{20}"},
                                        {"cmdTcpDel", "{20}"},
                                        {"Frame3", "{84}"},
                                        {"OptionType(1)", "{201} {153}"},
                                        {"OptionType(2)", "{198} {153}"},
                                        {"SSTab1.Tab(0)", "{201} {70}"},
                                        {"SSTab1.Tab(1)", "{198} {70}"},
                                        {"Label3(0)", "{194}"},
                                        {"Label3(1)", "{194}"},
                                        {"Label1(0)", "{98}(1-900)"},
                                        {"Label1(1)", "{98}(1-900)"},
                                        {"lblIPAddress(0)", "{199}"},
                                        {"lblIPAddress(1)", "{202}(1-30)"},
                                        {"lblPortNo(0)", "{200}(1004-9999)"},
                                        {"lblPassword(0)", "{113}(0-9999)"}};

// EventColor(0) to (6) end in entries 1, 2, 53, 54, 40, 5 and 7, the ones fnc_TranslateEventName
// uses for Granted, Denied, UserEnroll, UserDelete, SettingChange, Operating and Alarm, so the
// settings and the translated event names use the same words. "QDX" in EventColor(7) is literal
// and stays in every language. CheckSave, CheckDisplay and cmdColor repeat entries 25, 213 and 214
// for each index from 1 to 8; a further index needs three rows of its own.
const CaptionRow kSetConfig[] = {{"", "{43}"},
                                 {"cmdOK", "{14}"},
                                 {"ButtonCancel", "{15}"},
                                 {"cmdFont", "{172}"},
                                 {"Frame1", "{204}"},
                                 {"Frame3", "{203}"},
                                 {"Frame4", "{147} {42}"},
                                 {"Label8(0)", "{116}"},
                                 {"Label8(1)", "{206}"},
                                 {"Label8(2)", "{117}"},
                                 {"Label8(5)", "{207}"},
                                 {"Label8(6)", "{208}"},
                                 {"Label8(7)", "{210}"},
                                 {"Label8(8)", "{209}"},
                                 {"Label8(9)", "{211}"},
                                 {"Label8(10)", "{212}"},
                                 {"Label8(11)", "{75}"},
                                 {"SSTab1.Tab(0)", "{43}"},
                                 {"SSTab1.Tab(1)", "{159}"},
                                 {"SSTab1.Tab(2)", "{174}"},
                                 {"SSTab1.Tab(3)", "{85}"},
                                 {"SSPanel1(1)", "{155} {153}"},
                                 {"SSPanel1(2)", "{91} {25}"},
                                 {"SSPanel1(4)", "{196} {213}"},
                                 {"SSPanel1(6)", "{213} {214}"},
                                 {"SSPanel1(8)", "{292}"},
                                 {"SSPanel1(10)", "{294}"},
                                 {"SSPanel1(12)", "{302}"},
                                 {"SSPanel1(18)", "{293}"},
                                 {"EventColor(0)", "{4} - {1}"},
                                 {"EventColor(1)", "{4} - {2}"},
                                 {"EventColor(2)", "{3} - {53}"},
                                 {"EventColor(3)", "{3} - {54}"},
                                 {"EventColor(4)", "{3} - {40}"},
                                 {"EventColor(5)", "{3} - {5}"},
                                 {"EventColor(6)", "{3} - {7}"},
                                 {"EventColor(7)", "{3} - QDX {6}"},
                                 {"CheckPopup", "{33}"},
                                 {"CheckGrantedHistorySave", "{33}"},
                                 {"CheckCustomVorkelHistory", "{33}"},
                                 {"ClientEnable", "{33}"},
                                 {"CheckSave(1)", "{25}"},
                                 {"CheckDisplay(1)", "{213}"},
                                 {"cmdColor(1)", "{214}"},
                                 {"CheckSave(2)", "{25}"},
                                 {"CheckDisplay(2)", "{213}"},
                                 {"cmdColor(2)", "{214}"},
                                 {"CheckSave(3)", "{25}"},
                                 {"CheckDisplay(3)", "{213}"},
                                 {"cmdColor(3)", "{214}"},
                                 {"CheckSave(4)", "{25}"},
                                 {"CheckDisplay(4)", "{213}"},
                                 {"cmdColor(4)", "{214}"},
                                 {"CheckSave(5)", "{25}"},
                                 {"CheckDisplay(5)", "{213}"},
                                 {"cmdColor(5)", "{214}"},
                                 {"CheckSave(6)", "{25}"},
                                 {"CheckDisplay(6)", "{213}"},
                                 {"cmdColor(6)", "{214}"},
                                 {"CheckSave(7)", "{25}"},
                                 {"CheckDisplay(7)", "{213}"},
                                 {"cmdColor(7)", "{214}"},
                                 {"CheckSave(8)", "{25}"},
                                 {"CheckDisplay(8)", "{213}"},
                                 {"cmdColor(8)", "{214}"},
                                 {"CheckAutoSaveEnUser", "{295}"},
                                 {"CheckAutoTranseferEnUser", "{296}"},
                                 {"CheckAutoTransferFromDB", "{297}"},
                                 {"CheckAutoDeleteFromDB", "{298}"},
                                 {"CheckRetiredDelController", "{303}"},
                                 {"CheckRetiredDelDatabase", "{304}"}};

// SSPanelComm(0) takes entry 87 here and entry 6 in kPanelServer: a control name counts within one
// form only, so a row cannot be carried to another table on the strength of its name.
const CaptionRow kSetSystemManagement[] = {{"", "{57}"},
                                           {"cmdExit", "{18}"},
                                           {"cmdMode2", "{31}"},
                                           {"cmdMode3", "{32}"},
                                           {"SSPanel1(0)", "{193}"},
                                           {"SSPanelComm(0)", "{87}"},
                                           {"SSPanel2(4)", "{173}"},
                                           {"SSPanel2(5)", "{6}"}};

// Entry 177 stands alone at Frame3 and as the first word of three longer captions, for example
// "{177} {175}" at lblLabels(3), so its translation must read well both ways. cmdUpdate takes
// entry 14 here but 24 in kSetTimezone.
const CaptionRow kSetHoliday[] = {{"", "{177} {42}"},
                                  {"cmdAdd", "{19}"},
                                  {"cmdUpdate", "{14}"},
                                  {"ButtonCancel", "{15}"},
                                  {"cmdDelete", "{20}"},
                                  {"CmdSend", "{21}"},
                                  {"Frame3", "{177}"},
                                  {"lblLabels(1)", "{177} {100}"},
                                  {"lblLabels(3)", "{177} {175}"}};

// Entries 177 to 184 are the days in the order of the DayMask bits, so the entry is 177 plus the
// bit: Wednesday, bit 4, is 181. The panels are numbered otherwise: SSPanel1(3), (5), (7), (9),
// (11) and (13) hold Monday to Saturday, then (14) the holiday and (15) Sunday.
const CaptionRow kSetTimezone[] = {{"", "{47}"},
                                   {"cmdAdd", "{19}"},
                                   {"cmdCancel", "{15}"},
                                   {"cmdEdit", "{23}"},
                                   {"cmdExit", "{18}"},
                                   {"cmdUpdate", "{24}"},
                                   {"CmdSend", "{21}"},
                                   {"cmdDelete", "{20}"},
                                   {"cmdTZinfo", "{61}"},
                                   {"cmdDeleteTZ", "{197} {20}"},
                                   {"lblLabels(0)", "{197} {97}"},
                                   {"lblLabels(1)", "{197} {100}"},
                                   {"lblLabels(3)", "{193} :"},
                                   {"Frame2", "{185}"},
                                   {"SSPanel1(2)", "{186}"},
                                   {"SSPanel1(3)", "{179}"},
                                   {"SSPanel1(5)", "{180}"},
                                   {"SSPanel1(7)", "{181}"},
                                   {"SSPanel1(9)", "{182}"},
                                   {"SSPanel1(11)", "{183}"},
                                   {"SSPanel1(13)", "{184}"},
                                   {"SSPanel1(14)", "{177}"},
                                   {"SSPanel1(15)", "{178}"},
                                   {"SSPanel1(16)", "{26} {168}"},
                                   {"SSPanel1(17)", "{27} {168}"}};

// One wording is spread over scattered indexes: "{26} {168}" is at SSPanel1(1), (6), (10), (66)
// and (78), "{27} {168}" at (0), (7) and (67), and entry 176 at (2), (4), (5), (9) and (77).
// Changing such a pattern means changing each of its rows. "{168} ({170})" puts entry 170 in
// literal brackets, so a text "min" there would show as "(min)" after entry 168.
const CaptionRow kSetSpecialFunction[] = {{"", "{174}"},
                                          {"Frame2", "{174}"},
                                          {"Frame3", "{70}"},
                                          {"cmdExit", "{18}"},
                                          {"CmdSend", "{21}"},
                                          {"cmdSave", "{25}"},
                                          {"cmdControllerListSelect", "{67}"},
                                          {"SSPanel1(0)", "{27} {168}"},
                                          {"SSPanel1(7)", "{27} {168}"},
                                          {"SSPanel1(67)", "{27} {168}"},
                                          {"SSPanel1(1)", "{26} {168}"},
                                          {"SSPanel1(6)", "{26} {168}"},
                                          {"SSPanel1(10)", "{26} {168}"},
                                          {"SSPanel1(66)", "{26} {168}"},
                                          {"SSPanel1(78)", "{26} {168}"},
                                          {"SSPanel1(2)", "{176}"},
                                          {"SSPanel1(4)", "{176}"},
                                          {"SSPanel1(5)", "{176}"},
                                          {"SSPanel1(9)", "{176}"},
                                          {"SSPanel1(77)", "{176}"},
                                          {"SSPanel1(3)", "{168} ({170})"},
                                          {"SSPanel1(11)", "{168} ({170})"},
                                          {"SSPanel1(17)", "{220}"},
                                          {"SSPanel1(18)", "{221}"},
                                          {"SSPanel1(62)", "{221}"},
                                          {"SSPanel1(61)", "{222}"},
                                          {"SSPanel1(68)", "{94}"},
                                          {"SSPanel1(100)", "{159}"},
                                          {"SSPanel7(0)", "{161}"},
                                          {"SSPanel7(1)", "{162}"},
                                          {"SSPanel7(2)", "{163}"},
                                          {"SSPanel7(3)", "{164}"},
                                          {"SSTab2.Tab(0)", "{223}"},
                                          {"SSTab2.Tab(1)", "{94}"},
                                          {"SSTab2.Tab(2)", "{92}"},
                                          {"SSTab2.Tab(3)", "{96}"},
                                          {"SSTab2.Tab(4)", "{34} {158}"},
                                          {"SSTab2.Tab(5)", "{160}"}};

// Entries 257 and 258 appear apart at Label1(36) and (37) and joined with " & " at SSPanel5.
// Entries 193 and 158 label two controls each, Label1(1) and (20), and Label1(2) and (19).
const CaptionRow kTAttendance[] = {{"", "{249}"},
                                   {"cmdSearch", "{28}"},
                                   {"cmdExit", "{18}"},
                                   {"cmdExcel", "{63}"},
                                   {"cmdClear", "{64}"},
                                   {"CheckDept", "{125}"},
                                   {"CheckPos", "{126}"},
                                   {"CheckPersonAll", "{99} {103}"},
                                   {"CheckWeekDay", "{305}"},
                                   {"Label1(0)", "{27} {175}"},
                                   {"Label1(1)", "{193}"},
                                   {"Label1(20)", "{193}"},
                                   {"Label1(2)", "{158}"},
                                   {"Label1(19)", "{158}"},
                                   {"Label1(4)", "{26} {175}"},
                                   {"Label1(6)", "{227}"},
                                   {"Label1(7)", "{229}"},
                                   {"Label1(36)", "{257}"},
                                   {"Label1(37)", "{258}"},
                                   {"SSPanel1", "{71}"},
                                   {"SSPanel2", "{93}"},
                                   {"SSPanel5", "{257} & {258}"},
                                   {"SSPanelSelectedNum", "{39} : 0"}};

// cmdStart uses entry 26, which is also the shown name of the "Start" event and the first word of
// two labels in kPrintEvent, so its translation must suit a button as well.
const CaptionRow kSetController[] = {{"", "{44}"},
                                     {"Frame2", "{70}"},
                                     {"Frame3", "{86}"},
                                     {"cmdStart", "{26}"},
                                     {"cmdOK", "{14}"},
                                     {"cmdExit", "{18}"},
                                     {"cmdMemClear", "{65}"},
                                     {"cmdEventClear", "{66}"},
                                     {"cmdAP", "{69}"},
                                     {"lblLabels(0)", "{98}"},
                                     {"lblLabels(1)", "{113}"}};

// Label1(8), (32), (39) and (40) are overwritten from kSetUserDatabaseAutoSend when that option is
// on; the rows here serve the case when it is off. The digits in "{197} 2" or "{132} 3" are
// literal and number fields of one kind. cmdGetFP(1) uses entry 306, past the built-in texts that
// SetDefaultLanguage writes into 1 to 305, so its wording has to come from the language file.
const CaptionRow kSetUserDatabase[] = {{"", "{101}"},
                                       {"cmdDupleCompanyID", "{30}"},
                                       {"cmdDupleUserID", "{30}"},
                                       {"cmdDupleCardID", "{30}"},
                                       {"cmdUserSearch", "{62}"},
                                       {"cmdExit", "{18}"},
                                       {"cmdNew", "{19}"},
                                       {"cmdEdit", "{23}"},
                                       {"cmdDelete", "{20}"},
                                       {"cmdOK", "{14}"},
                                       {"cmdCancel", "{15}"},
                                       {"cmdPhotoSearch", "{28}"},
                                       {"cmdGetFP(0)", "{51}"},
                                       {"cmdGetFP(1)", "{306}"},
                                       {"Frame2", "{102}"},
                                       {"Frame3", "{259}"},
                                       {"Frame4", "{147} {205}"},
                                       {"Frame6", "{103} {205}"},
                                       {"SSPanel3(0)", "{105}"},
                                       {"SSPanel2(0)", "{106}"},
                                       {"SSPanel2(2)", "{197} 1"},
                                       {"SSPanel2(3)", "{114}"},
                                       {"SSPanel2(4)", "{226}"},
                                       {"SSPanel2(5)", "{118}"},
                                       {"SSPanel2(6)", "{197} 2"},
                                       {"SSPanel2(8)", "{116}"},
                                       {"SSPanel2(9)", "{117}"},
                                       {"SSPanel2(10)", "{256}"},
                                       {"SSPanel2(22)", "{112}"},
                                       {"SSPanel2(23)", "{113}"},
                                       {"Label1(0)", "{124}"},
                                       {"Label1(3)", "{139}"},
                                       {"Label1(4)", "{125}"},
                                       {"Label1(5)", "{126}"},
                                       {"Label1(6)", "{128}"},
                                       {"Label1(7)", "{140}"},
                                       {"Label1(8)", "{127}"},
                                       {"Label1(9)", "{141}"},
                                       {"Label1(10)", "{145}"},
                                       {"Label1(11)", "{144}"},
                                       {"Label1(12)", "{130}"},
                                       {"Label1(13)", "{133}"},
                                       {"Label1(15)", "{143}"},
                                       {"Label1(22)", "{129}"},
                                       {"Label1(23)", "{146}"},
                                       {"Label1(29)", "{136}"},
                                       {"Label1(31)", "{142}"},
                                       {"Label1(32)", "{132} 1"},
                                       {"Label1(39)", "{132} 2"},
                                       {"Label1(40)", "{132} 3"},
                                       {"Label3", "{119}"},
                                       {"Label4(0)", "{120}"},
                                       {"Label6", "{121}"},
                                       {"SSTab1.Tab(0)", "{122}"},
                                       {"SSTab1.Tab(1)", "{123}"}};

// The member auto-send option relabels four fields with fixed texts.
const CaptionRow kSetUserDatabaseAutoSend[] = {{"Label1(32)", "그룹구분"},
                                               {"Label1(39)", "전송일자"},
                                               {"Label1(40)", "전송상태"},
                                               {"Label1(8)", "그룹사용유무"}};

// cmdCancel has entry 18 here, the one cmdExit carries in other forms. Forms with both buttons,
// such as kSetTimezone, use 15 for cmdCancel and 18 for cmdExit.
const CaptionRow kSetUserExcel[] = {
    {"", "{58}"}, {"cmdExcelSelect", "{28}"}, {"cmdStart", "{26}"}, {"cmdCancel", "{18}"}};

// Entry 62 is also the caption of cmdUserSearch in kSetUserDatabase, so that button and this form
// are reworded together.
const CaptionRow kSetUserSearch[] = {
    {"", "{62}"}, {"cmdOK", "{14}"}, {"cmdCancel", "{15}"}, {"cmdSearch", "{28}"}};

// cmdEnrollUser and cmdDeleteUser use entries 53 and 54, which fnc_TranslateEventName returns for
// "UserEnroll" and "UserDelete": one text serves as a button and as an event name. Label9 and
// Label10 put entry 103 before 125 and 126, which stand alone at CheckDept and CheckPos in
// kTAttendance.
const CaptionRow kUserSend[] = {{"", "{41}"},
                                {"cmdEnrollUser", "{53}"},
                                {"cmdDeleteUser", "{54}"},
                                {"cmdDeleteAll", "{55}"},
                                {"cmdExit", "{18}"},
                                {"cmdGetUser", "{56}"},
                                {"cmdFilterOK", "{14}"},
                                {"cmdFilterCancel", "{15}"},
                                {"cmdControllerListSelect", "{67}"},
                                {"cmdUserListSelect", "{67}"},
                                {"cmdFiltering", "{80}"},
                                {"CheckFilterCard", "{147}"},
                                {"CheckFilterFinger", "{148}"},
                                {"Label1", "{70}"},
                                {"Label2", "{71}"},
                                {"LabelUserAtt", "{71}"},
                                {"Label3", "{196}"},
                                {"Label5", "{101}"},
                                {"Label6", "{105}"},
                                {"Label7", "{35}"},
                                {"Label8", "{36}"},
                                {"Label9", "{103} {125}"},
                                {"Label10", "{103} {126}"},
                                {"Label11", "{195}"},
                                {"LabelStatus", "{154}"},
                                {"LabelStatusUp", "{193}"},
                                {"SSPanel2", "{103} {80}"}};

// LabelUserTotal joins entries 28 and 157 without the space that other pairs have: texts "A" and
// "B" give "AB : ". The blank after the colon is part of the pattern.
const CaptionRow kViewAccess[] = {{"", "{59}"},
                                  {"cmdViewAccessList", "{28}"},
                                  {"cmdExit", "{18}"},
                                  {"cmdListPrint", "{63}"},
                                  {"Label1", "{70}"},
                                  {"LabelStatus", "{154}"},
                                  {"LabelUserTotal", "{28}{157} : "}};

// cmdViewUserListTQ7000 repeats the form's entry 60, whereas kViewAccess gives its view button the
// general entry 28. The print, exit, total and status rows are the same in both tables.
const CaptionRow kViewUserList[] = {{"", "{60}"},
                                    {"cmdViewUserListTQ7000", "{60}"},
                                    {"cmdListPrint", "{63}"},
                                    {"cmdExit", "{18}"},
                                    {"Label1", "{70}"},
                                    {"LabelUserTotal", "{28}{157} : "},
                                    {"LabelStatus", "{154}"}};

// SSPanel1 strings entries 150, 125 and 151 together with literal dashes, the same three that
// stand alone at SSPanel_Subject(1) to (3) and on the tabs of kPanelInOutSet. Reordering the
// subjects means reordering this pattern too.
const CaptionRow kPanelInOut[] = {{"", "{191}"},
                                  {"cmdSetup", "{192}"},
                                  {"cmdExcel", "{63}"},
                                  {"CheckAutoRun", "{34}"},
                                  {"SSPanel_Subject(1)", "{150}"},
                                  {"SSPanel_Subject(2)", "{125}"},
                                  {"SSPanel_Subject(3)", "{151}"},
                                  {"SSPanel_Subject(4)", "{168}"},
                                  {"SSPanel_Subject(5)", "{103}"},
                                  {"SSPanel1", "{150} - {125} - {151}"}};

// Three tabs are captioned alike, with entry 150, 125 or 151 in front of the same second entries
// 100, 218 and 219. The panel numbers repeat in steps of 18: SSPanel14 to 17 go with the first
// tab, 32 to 35 with the second and 50 to 53 with the third. For example, SSPanel16, 34 and 52
// hold "{150} {218}", "{125} {218}" and "{151} {218}".
const CaptionRow kPanelInOutSet[] = {{"", "{192}"},
                                     {"cmdSave(1)", "{25}"},
                                     {"cmdSave(2)", "{25}"},
                                     {"cmdSave(3)", "{25}"},
                                     {"SSTabSettings.Tab(0)", "{150}"},
                                     {"SSTabSettings.Tab(1)", "{125}"},
                                     {"SSTabSettings.Tab(2)", "{151}"},
                                     {"SSPanel19", "{72}"},
                                     {"SSPanel37", "{72}"},
                                     {"SSPanel54", "{73}"},
                                     {"SSPanel15", "{97}"},
                                     {"SSPanel33", "{97}"},
                                     {"SSPanel51", "{97}"},
                                     {"SSPanel1", "{89} {150}"},
                                     {"SSPanel5", "{89} {125}"},
                                     {"SSPanel21", "{89} {151}"},
                                     {"SSPanel14", "{150} {100}"},
                                     {"SSPanel16", "{150} {218}"},
                                     {"SSPanel17", "{150} {219}"},
                                     {"SSPanel32", "{125} {100}"},
                                     {"SSPanel34", "{125} {218}"},
                                     {"SSPanel35", "{125} {219}"},
                                     {"SSPanel50", "{151} {100}"},
                                     {"SSPanel52", "{151} {218}"},
                                     {"SSPanel53", "{151} {219}"}};

// The twelve cmdSearch buttons repeat four captions, so the entry is 240 + (index - 1) % 4: for
// index 7 that is 240 + 2 = 242. SSTab_Menu.Tab(0), (1) and (2) have the entries 167, 152 and 103
// that open kTSAParaM, kTSAParaG and kTSAParaP, and cmdMainButton(4) and (5) have the patterns
// that open kTSAViewEvent and kTSAViewUserDB. Change both places if such a pair is to keep the
// same words.
const CaptionRow kTSAAttendance[] = {{"", "{250}"},
                                     {"cmdMainButton(1)", "{43}"},
                                     {"cmdMainButton(2)", "{46}"},
                                     {"cmdMainButton(3)", "{103} {42}"},
                                     {"cmdMainButton(4)", "{4} {52}"},
                                     {"cmdMainButton(5)", "{103} {52}"},
                                     {"cmdSearch(1)", "{240}"},
                                     {"cmdSearch(5)", "{240}"},
                                     {"cmdSearch(9)", "{240}"},
                                     {"cmdSearch(2)", "{241}"},
                                     {"cmdSearch(6)", "{241}"},
                                     {"cmdSearch(10)", "{241}"},
                                     {"cmdSearch(3)", "{242}"},
                                     {"cmdSearch(7)", "{242}"},
                                     {"cmdSearch(11)", "{242}"},
                                     {"cmdSearch(4)", "{243}"},
                                     {"cmdSearch(8)", "{243}"},
                                     {"cmdSearch(12)", "{243}"},
                                     {"cmdExcel", "{63}"},
                                     {"SSTab_Menu21", "{42}"},
                                     {"SSTab1", "{29}"},
                                     {"SSTab_Menu.Tab(0)", "{167}"},
                                     {"SSTab_Menu.Tab(1)", "{152}"},
                                     {"SSTab_Menu.Tab(2)", "{103}"},
                                     {"SSPanel_Subject(1)", "{90}"},
                                     {"SSPanel_Subject(2)", "{52} {168}"},
                                     {"SSPanel_Subject(3)", "{103}"},
                                     {"SSPanel_Subject(4)", "{232}"}};

// Ten captions differ only in the literal number after entry 254, and the panel names do not
// follow that number: 1 is SSPanel7, 2 is SSPanel2, 4 is SSPanel6 and 10 is SSPanel13. Go by the
// pattern, not the name, when looking for one.
const CaptionRow kTSASet[] = {{"", "{43}"},
                              {"cmdOK", "{14}"},
                              {"SSPanel1(0)", "{251}"},
                              {"SSPanel14", "{252}"},
                              {"SSPanel5", "{253}"},
                              {"SSPanel7", "{254} - 1"},
                              {"SSPanel2", "{254} - 2"},
                              {"SSPanel3", "{254} - 3"},
                              {"SSPanel6", "{254} - 4"},
                              {"SSPanel8", "{254} - 5"},
                              {"SSPanel9", "{254} - 6"},
                              {"SSPanel10", "{254} - 7"},
                              {"SSPanel11", "{254} - 8"},
                              {"SSPanel12", "{254} - 9"},
                              {"SSPanel13", "{254} - 10"}};

// The eight CheckDay boxes run through entries 177 to 184 in the order in which
// fnc_DayMaskFromChecks takes its flags, holiday first and Saturday last. Entry 233 stands alone
// at SSPanel1(1) and with a literal 1 to 3 at SSPanel1(14), (16) and (18). Entries 234 and 235
// label three Label1 controls each.
const CaptionRow kTSAWorkSch[] = {{"", "{48}"},
                                  {"CheckDayHol", "{177}"},
                                  {"CheckDaySun", "{178}"},
                                  {"CheckDayMon", "{179}"},
                                  {"CheckDayTue", "{180}"},
                                  {"CheckDayWed", "{181}"},
                                  {"CheckDayThu", "{182}"},
                                  {"CheckDayFri", "{183}"},
                                  {"CheckDaySat", "{184}"},
                                  {"SSPanel1(0)", "{218}"},
                                  {"SSPanel1(1)", "{233}"},
                                  {"SSPanel1(2)", "{219}"},
                                  {"SSPanel1(3)", "{168}"},
                                  {"SSPanel1(4)", "{237}"},
                                  {"SSPanel1(6)", "{238}"},
                                  {"SSPanel1(8)", "{241}"},
                                  {"SSPanel1(9)", "{242}"},
                                  {"SSPanel1(12)", "{239}"},
                                  {"SSPanel1(14)", "{233} 1"},
                                  {"SSPanel1(16)", "{233} 2"},
                                  {"SSPanel1(18)", "{233} 3"},
                                  {"SSPanel1(20)", "{236}"},
                                  {"SSPanel1(22)", "{176}"},
                                  {"SSPanel1(23)", "{231}"},
                                  {"SSPanel1(24)", "{231}"},
                                  {"Label1(0)", "{228}"},
                                  {"Label1(1)", "{193}"},
                                  {"Label1(5)", "{193}"},
                                  {"Label1(2)", "{159}"},
                                  {"Label1(4)", "{159}"},
                                  {"Label1(6)", "{227}"},
                                  {"Label1(7)", "{232}"},
                                  {"Label1(10)", "{235}"},
                                  {"Label1(15)", "{235}"},
                                  {"Label1(16)", "{235}"},
                                  {"Label1(11)", "{234}"},
                                  {"Label1(14)", "{234}"},
                                  {"Label1(19)", "{234}"},
                                  {"Label1(12)", "{230}"},
                                  {"Label1(13)", "{229}"},
                                  {"Label1(18)", "{33}"},
                                  {"cmdRefresh", "{79}"},
                                  {"cmdOK", "{25}"}};

// This table reaches one named control; any other text on the form has to come from elsewhere.
const CaptionRow kTSAUserSet[] = {{"", "{49}"}, {"cmdChangeTimeShift", "{50}"}};

// The date and time labels have the indexes and patterns of kPrintEvent. Entries 193, 125 and 159,
// which belong to Frame1 controls there, are at SSTab1, SSTab3 and SSTab4 here, named without a
// .Tab(n) part.
const CaptionRow kTSAViewEvent[] = {{"", "{4} {52}"},
                                    {"cmdSearch", "{28}"},
                                    {"cmdPrint", "{63}"},
                                    {"Label1(0)", "{27} {175}"},
                                    {"Label1(1)", "{26} {168}"},
                                    {"Label1(2)", "{27} {168}"},
                                    {"Label1(4)", "{26} {175}"},
                                    {"SSTab_Menu21", "{76}"},
                                    {"SSTab1", "{193}"},
                                    {"SSTab2", "{126}"},
                                    {"SSTab3", "{125}"},
                                    {"SSTab4", "{159}"},
                                    {"LabelPercent", "{154}"}};

// Frame1(1) with entry 76 is the row that kPrintUser lacks; frames 0, 2 and 3 have the same
// entries in both tables.
const CaptionRow kTSAViewUserDB[] = {
    {"", "{103} {52}"},    {"cmdSearch", "{28}"}, {"cmdPrint", "{63}"},  {"Frame1(0)", "{71}"},
    {"Frame1(1)", "{76}"}, {"Frame1(2)", "{73}"}, {"Frame1(3)", "{74}"}, {"LabelPercent", "{154}"}};

// The first of three sibling tables that share control names but not all rows. CheckYesterday and
// the patterns "{26} {175}" and "{27} {175}" are here and in kTSAParaP; Label1(1) with entry 254
// is here and in kTSAParaM.
const CaptionRow kTSAParaG[] = {{"", "{152}"},
                                {"SSPanelPeriod", "{232}"},
                                {"SSPanelSelectUser", "{76}"},
                                {"CheckYesterday", "{187}"},
                                {"Label1(0)", "{26} {175}"},
                                {"Label1(1)", "{254}"},
                                {"Label2", "{27} {175}"},
                                {"cmdOK", "{14}"}};

// Label1(0) and Label2 take the single entries 165 and 166, where the sibling tables join 26 and
// 27 with 175, so rows copied from a sibling would bring the wrong wording with them.
const CaptionRow kTSAParaM[] = {
    {"", "{167}"},          {"SSPanelPeriod", "{232}"}, {"SSPanelSelectUser", "{76}"},
    {"Label1(0)", "{165}"}, {"Label1(1)", "{254}"},     {"Label2", "{166}"},
    {"cmdOK", "{14}"}};

// SSPanelSelectUser has entry 71 here and 76 in the two tables above, although the control name is
// the same.
const CaptionRow kTSAParaP[] = {{"", "{103}"},
                                {"SSPanelPeriod", "{232}"},
                                {"SSPanelSelectUser", "{71}"},
                                {"CheckYesterday", "{187}"},
                                {"Label1(0)", "{26} {175}"},
                                {"Label2", "{27} {175}"},
                                {"cmdOK", "{14}"}};

// The boxes txtIp(1) to (10) get the same entry 301 as their text, one row for each index; a
// further box needs a row of its own.
const CaptionRow kPanelServer[] = {
    {"", "{300}"},         {"SSPanelComm(0)", "{6}"}, {"SSPanelComm(2)", "{97}"},
    {"txtIp(1)", "{301}"}, {"txtIp(2)", "{301}"},     {"txtIp(3)", "{301}"},
    {"txtIp(4)", "{301}"}, {"txtIp(5)", "{301}"},     {"txtIp(6)", "{301}"},
    {"txtIp(7)", "{301}"}, {"txtIp(8)", "{301}"},     {"txtIp(9)", "{301}"},
    {"txtIp(10)", "{301}"}};

// Repeats the index 0 labels of kSetCommunication, ranges included, so a new port range has to be
// entered in both. The buttons are named OK and Cancel, without the cmd prefix of other forms.
const CaptionRow kTcpipEdit[] = {{"", "{198} {70}"},
                                 {"OK", "{14}"},
                                 {"Cancel", "{15}"},
                                 {"Label3(0)", "{194}"},
                                 {"Label1(0)", "{98}(1-900)"},
                                 {"lblIPAddress(0)", "{199}"},
                                 {"lblPortNo(0)", "{200}(1004-9999)"},
                                 {"lblPassword(0)", "{113}(0-9999)"}};

// The index 1 counterpart of kTcpipEdit: its two ranges must agree with the index 1 labels of
// kSetCommunication.
const CaptionRow kSerialEdit[] = {{"", "{201} {70}"},           {"OK", "{14}"},
                                  {"Cancel", "{15}"},           {"Label3(1)", "{194}"},
                                  {"Label1(1)", "{98}(1-900)"}, {"lblIPAddress(1)", "{202}(1-30)"}};

// Ties each form name to its table for AllFormCaptions, while the SetLanguage_ functions name
// their table directly. The two must agree, so a form that is added or given another table has to
// be changed in both places. kSetUserDatabaseAutoSend has no row, being a second pass over a form
// already listed.
const FormCaptions kForms[] = {{"F_PanelState", kPanelState},
                               {"F_Granted1", kGranted},
                               {"F_Granted2", kGranted},
                               {"F_Granted3", kGranted},
                               {"F_Granted4", kGranted},
                               {"F_Granted5", kGranted},
                               {"F_Granted6", kGranted},
                               {"F_MainLogin", kMainLogin},
                               {"F_MainScreen", kMainScreen},
                               {"F_PanelMap", kPanelMap},
                               {"F_PanelMapSet", kPanelMapSet},
                               {"F_PrintEvent", kPrintEvent},
                               {"F_PrintUser", kPrintUser},
                               {"F_SetCommunication", kSetCommunication},
                               {"F_SetConfig", kSetConfig},
                               {"F_SetSystemManagement", kSetSystemManagement},
                               {"F_SetHoliday", kSetHoliday},
                               {"F_SetTimezone", kSetTimezone},
                               {"F_SetSpecialFunction", kSetSpecialFunction},
                               {"F_TAttendance", kTAttendance},
                               {"F_SetController", kSetController},
                               {"F_SetUserDatabase", kSetUserDatabase},
                               {"F_SetUserExcel", kSetUserExcel},
                               {"F_SetUserSearch", kSetUserSearch},
                               {"F_UserSend", kUserSend},
                               {"F_ViewAccess", kViewAccess},
                               {"F_ViewUserList", kViewUserList},
                               {"F_PanelInOut", kPanelInOut},
                               {"F_PanelInOutSet", kPanelInOutSet},
                               {"F_TSAAttendance", kTSAAttendance},
                               {"F_TSASet", kTSASet},
                               {"F_TSAWorkSch", kTSAWorkSch},
                               {"F_TSAUserSet", kTSAUserSet},
                               {"F_TSAViewEvent", kTSAViewEvent},
                               {"F_TSAViewUserDB", kTSAViewUserDB},
                               {"F_TSAParaG", kTSAParaG},
                               {"F_TSAParaM", kTSAParaM},
                               {"F_TSAParaP", kTSAParaP},
                               {"F_PanelServer", kPanelServer},
                               {"F_TcpipEdit", kTcpipEdit},
                               {"F_SerialEdit", kSerialEdit}};

// The table is fetched at the moment of the call, so texts loaded later reach a form only when its
// function runs again.
void Apply(QWidget* form, std::span<const CaptionRow> rows) {
    ApplyCaptions(form, rows, LanguageTable());
}

}  // namespace

// The span refers to a constant array, so it stays valid as long as the program runs and the
// caller frees nothing.
std::span<const FormCaptions> AllFormCaptions() {
    return kForms;
}

void SetLanguage_PanelState(QWidget* form) {
    Apply(form, kPanelState);
}
// Each Granted form has its own function though all six pass kGranted; to give one form other
// captions, point its function and its row in kForms at a new table.
void SetLanguage_Granted1(QWidget* form) {
    Apply(form, kGranted);
}
void SetLanguage_Granted2(QWidget* form) {
    Apply(form, kGranted);
}
void SetLanguage_Granted3(QWidget* form) {
    Apply(form, kGranted);
}
void SetLanguage_Granted4(QWidget* form) {
    Apply(form, kGranted);
}
void SetLanguage_Granted5(QWidget* form) {
    Apply(form, kGranted);
}
void SetLanguage_Granted6(QWidget* form) {
    Apply(form, kGranted);
}
void SetLanguage_MainLogin(QWidget* form) {
    Apply(form, kMainLogin);
}
// Writes the dashes into LabelTotalController, so a total shown there before the call has to be
// written again after it.
void SetLanguage_MainScreen(QWidget* form) {
    Apply(form, kMainScreen);
}
// Puts the starting texts back into LabelUserName, LabelDepartment and the other detail labels, so
// it belongs before a person's details are shown.
void SetLanguage_PanelMap(QWidget* form) {
    Apply(form, kPanelMap);
}
void SetLanguage_PanelMapSet(QWidget* form) {
    Apply(form, kPanelMapSet);
}
void SetLanguage_PrintEvent(QWidget* form) {
    Apply(form, kPrintEvent);
}
void SetLanguage_PrintUser(QWidget* form) {
    Apply(form, kPrintUser);
}
void SetLanguage_SetCommunication(QWidget* form) {
    Apply(form, kSetCommunication);
}
void SetLanguage_SetConfig(QWidget* form) {
    Apply(form, kSetConfig);
}
void SetLanguage_SetSystemManagement(QWidget* form) {
    Apply(form, kSetSystemManagement);
}
void SetLanguage_SetHoliday(QWidget* form) {
    Apply(form, kSetHoliday);
}
void SetLanguage_SetTimezone(QWidget* form) {
    Apply(form, kSetTimezone);
}
void SetLanguage_SetSpecialFunction(QWidget* form) {
    Apply(form, kSetSpecialFunction);
}
// Sets SSPanelSelectedNum to entry 39 and " : 0", so a count shown there has to be written again
// after the call.
void SetLanguage_TAttendance(QWidget* form) {
    Apply(form, kTAttendance);
}
void SetLanguage_SetController(QWidget* form) {
    Apply(form, kSetController);
}

// Works in two passes: the normal captions first, then the four auto-send captions over them when
// the option is on. In the other order the normal table would win, as it has rows for the same
// four controls.
void SetLanguage_SetUserDatabase(QWidget* form) {
    Apply(form, kSetUserDatabase);
    // The colouring depends on this option as well as the second pass; without it the four labels
    // keep "{132} 1" to "{132} 3" and entry 127.
    if (!InterOn(Setup(), 8)) return;
    // These patterns hold no {n}, so the labels are Korean in every language: group division,
    // sending date, sending status and whether the group is used.
    Apply(form, kSetUserDatabaseAutoSend);
    // Walks the same table again, so a row added to it gets both its text and the colour.
    for (const CaptionRow& row : kSetUserDatabaseAutoSend) {
        // A name that finds no control gives null and is passed over; the others are still
        // coloured.
        if (QWidget* label = CaptionControl(form, QString::fromUtf8(row.control))) {
            // A copy of the label's palette is changed and set back, so only the text colour turns
            // purple and the label's other colours stay.
            QPalette palette = label->palette();
            palette.setColor(QPalette::WindowText, QColor(128, 0, 128));
            label->setPalette(palette);
        }
    }
}

void SetLanguage_SetUserExcel(QWidget* form) {
    Apply(form, kSetUserExcel);
}
void SetLanguage_SetUserSearch(QWidget* form) {
    Apply(form, kSetUserSearch);
}
void SetLanguage_UserSend(QWidget* form) {
    Apply(form, kUserSend);
}
// Leaves LabelUserTotal ending in " : " with no number behind it, so a total has to be written
// after this call, not before.
void SetLanguage_ViewAccess(QWidget* form) {
    Apply(form, kViewAccess);
}
void SetLanguage_ViewUserList(QWidget* form) {
    Apply(form, kViewUserList);
}
void SetLanguage_PanelInOut(QWidget* form) {
    Apply(form, kPanelInOut);
}
void SetLanguage_PanelInOutSet(QWidget* form) {
    Apply(form, kPanelInOutSet);
}
void SetLanguage_TSAAttendance(QWidget* form) {
    Apply(form, kTSAAttendance);
}
void SetLanguage_TSASet(QWidget* form) {
    Apply(form, kTSASet);
}
void SetLanguage_TSAWorkSch(QWidget* form) {
    Apply(form, kTSAWorkSch);
}
void SetLanguage_TSAUserSet(QWidget* form) {
    Apply(form, kTSAUserSet);
}
void SetLanguage_TSAViewEvent(QWidget* form) {
    Apply(form, kTSAViewEvent);
}
void SetLanguage_TSAViewUserDB(QWidget* form) {
    Apply(form, kTSAViewUserDB);
}
// The three Para forms share control names, so passing one to a sibling's function would still
// find controls and give them the wrong words.
void SetLanguage_TSAParaG(QWidget* form) {
    Apply(form, kTSAParaG);
}
void SetLanguage_TSAParaM(QWidget* form) {
    Apply(form, kTSAParaM);
}
void SetLanguage_TSAParaP(QWidget* form) {
    Apply(form, kTSAParaP);
}
// Writes entry 301 into the ten txtIp boxes, so addresses are to be filled in after this call.
void SetLanguage_PanelServer(QWidget* form) {
    Apply(form, kPanelServer);
}
// Expects the labels under index 0, where the serial form has them under index 1, so the two
// functions are not interchangeable.
void SetLanguage_TcpipEdit(QWidget* form) {
    Apply(form, kTcpipEdit);
}
void SetLanguage_SerialEdit(QWidget* form) {
    Apply(form, kSerialEdit);
}

}  // namespace Mod_MutiLanguage
