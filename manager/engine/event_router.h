// Routing of the current event by its level: the level routine stamps the event type, lists
// the event, has it stored and drives the level's panels. Nothing is queued.
#pragma once

#include <QColor>
#include <array>
#include <cstdint>

#include "config/event_record.h"
#include "engine/event_history.h"
#include "engine/event_panels.h"
#include "engine/event_view.h"

namespace engine {

enum Level : int {
    kGranted = 1,
    kDenied,
    kUserEnroll,
    kUserDelete,
    kSettingChange,
    kOperating,
    kAlarm,
    kMessage,
};

// A setting colour: red in the lowest byte, green in the next, blue in the third.
QColor LevelColour(int32_t value);

class EventRouter {
  public:
    static constexpr int kMaxRows = 10000;
    static constexpr int kCards = 6;

    EventRouter(EventRecord& event, EventView& view, EventHistory& history,
                EventPanels& panels = NoEventPanels())
        : event_(event), view_(view), history_(history), panels_(panels) {}

    void AccessEvent_GrantedLevel() { Route(kGranted); }
    void AccessEvent_DeniedLevel() { Route(kDenied); }
    void SystemEvent_UserEnrollLevel() { Route(kUserEnroll); }
    void SystemEvent_UserDeleteLevel() { Route(kUserDelete); }
    void SystemEvent_SettingChangeLevel() { Route(kSettingChange); }
    void SystemEvent_OperatingLevel() { Route(kOperating); }
    void SystemEvent_AlarmLevel() { Route(kAlarm); }
    void SystemEvent_MessageLevel() { Route(kMessage); }
    // The routine of a level 1 to 8 for `event`, which becomes the current event record (the
    // panels read it there); any other level routes nothing. place: the journalled record the
    // event is of, handed to its history write alone.
    void Route(int level, const EventRecord& event, const JournalPlace* place = nullptr);
    // The same for the current event record as it stands.
    void Route(int level) { Route(level, event_); }

    void SystemListDisplay(int32_t colour, int32_t icon);
    void AccessListDisplay(int32_t colour, int32_t icon);

    // The granted-access cards: the card the next granted event uses (1 to 6), and per card
    // 1 while it is on screen (index 0 unused).
    int16_t GrantedPopupNext = 0;
    std::array<int16_t, kCards + 1> GrantedPopupOpen{};

  private:
    void Display(EventList list, int32_t colour, int32_t icon);
    void GrantedCards();

    EventRecord& event_;
    EventView& view_;
    EventHistory& history_;
    EventPanels& panels_;
};

}  // namespace engine
