/*
 * Takes the current event through the settings of its level: stamps its type, lists it, has it
 * stored, then drives the granted cards or the alarm panel. The steps share the one record event_,
 * which the panels read as well, so Route fills it before anything else. Both list routines end in
 * Display, which trims the list, adds the row and passes the event on to the monitoring clients.
 */
#include "engine/event_router.h"

#include "config/mod_languagetable.h"
#include "config/setup_config.h"

namespace engine {

namespace {

// Icon of each level in the event images; level 8 picks by event name.
constexpr int kIcons[kMessage + 1] = {0, 11, 8, 6, 4, 9, 3, 12, 0};

int MessageIcon(const QString& name) {
    if (name == QLatin1String("Start")) return 11;
    if (name == QLatin1String("Unknown Event Data")) return 10;
    if (name == QLatin1String("No Response")) return 4;
    return 0;
}

}  // namespace

// The value is taken as unsigned so that the shifts bring in no sign bits; the top byte is
// dropped. 255 gives pure red, 0xFF0000 pure blue.
QColor LevelColour(int32_t value) {
    const auto v = static_cast<uint32_t>(value);
    return QColor(v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF);
}

void EventRouter::Route(int level, const EventRecord& event, const JournalPlace* place) {
    // Route(level) passes event_ itself, which needs no copy. A level out of range still replaces
    // the current record, though nothing is routed.
    if (&event != &event_) event_ = event;
    if (level < kGranted || level > kMessage) return;
    const SetupConfig& s = Setup();
    const bool access = level <= kDenied;
    event_.EventType = access ? QStringLiteral("ACC") : QStringLiteral("SYS");
    const int icon = level == kMessage ? MessageIcon(event_.EventName) : kIcons[level];
    if (s.EventLevelDisplay[level] == 1) {
        if (access)
            AccessListDisplay(s.EventLevelColor[level], icon);
        else
            SystemListDisplay(s.EventLevelColor[level], icon);
    }
    // A "No Response" message can be listed but is never stored, whatever the save setting of its
    // level.
    const bool stored = level != kMessage || event_.EventName != QLatin1String("No Response");
    if (stored && s.EventLevelSave[level] == 1) history_.History_Save(event_, place);
    if (level == kGranted) {
        if (s.DatabaseType == 0 && s.EventGrantedHistorySave == 1)
            history_.HistoryGranted_Save(event_);
        if (s.GrantedPopup == 1) GrantedCards();
    } else if (level == kAlarm) {
        panels_.ShowAlarmPanel();
        panels_.AlarmInsert();
    }
}

void EventRouter::GrantedCards() {
    // The turn starts at 0, which shows no card until it is set to 1 to 6; after card 6 it goes
    // back to 1.
    const int k = GrantedPopupNext;
    if (k < 1 || k > kCards) return;
    // The flag goes by reference and the card's load sets it to 1, so a card opened here passes
    // the next test and is updated at once.
    if (GrantedPopupOpen[k] == 0) panels_.ShowGrantedCard(k, GrantedPopupOpen[k]);
    if (GrantedPopupOpen[k] == 1) panels_.UpdateGrantedCard(k);
    GrantedPopupNext = static_cast<int16_t>(k == kCards ? 1 : k + 1);
}

void EventRouter::SystemListDisplay(int32_t colour, int32_t icon) {
    Display(EventList::System, colour, icon);
}

void EventRouter::AccessListDisplay(int32_t colour, int32_t icon) {
    Display(EventList::Access, colour, icon);
}

void EventRouter::Display(EventList list, int32_t colour, int32_t icon) {
    // Two rows go for the one that comes: a list of 10000 drops to 9998, then holds 9999, and the
    // next event needs no trimming.
    if (view_.RowCount(list) > kMaxRows - 1) {
        view_.RemoveBottomRow(list);
        view_.RemoveBottomRow(list);
    }
    const EventRecord& e = event_;
    const QString name = Mod_LanguageTable::fnc_TranslateEventName(e.EventName);
    // The program's one date form, whatever the locale, so the row can be read back.
    QStringList columns{e.EventDate + u' ' + e.EventTime, e.EventPlace, name};
    if (list == EventList::Access) {
        columns << e.EventUserID << e.EventUserName << e.EventUserDept << e.EventDoorMode
                << e.EventDoorState << e.EventFunKeyName << e.EventDesc;
    } else {
        columns << e.EventDesc;
    }
    view_.InsertTopRow(list, columns, LevelColour(colour), icon);
    if (list == EventList::Access) view_.SelectAccessRow(1);
    if (Setup().ClientEnable != 0) panels_.SendActiveEvent();
}

}  // namespace engine
