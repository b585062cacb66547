// The event engine of the main window: the current event record, the two record decoders
// (logAddForGlog, logAddForSlog) with their routing, and the history writers.
#pragma once

#include <QString>
#include <functional>

#include "config/event_record.h"
#include "data/site_link.h"
#include "engine/access_decoder.h"
#include "engine/engine_clock.h"
#include "engine/event_history.h"
#include "engine/event_panels.h"
#include "engine/event_router.h"
#include "engine/event_view.h"
#include "engine/system_decoder.h"

class EventEngine {
  public:
    // event is the program's one current event record; panels are the windows routing reaches;
    // site gives the decoder its names and takes the site copy of access events.
    EventEngine(EventRecord& event, EventView& view, EventPanels& panels = NoEventPanels(),
                EngineClock& clock = SystemClock(), SiteLink& site = NoSiteLink())
        : event_(event),
          view_(view),
          panels_(panels),
          clock_(clock),
          site_(site),
          history_(site),
          router_(event, view, history_, panels) {}

    // Decodes, routes, then updates the map panel. Errors (std::exception) reach the caller.
    // place: where the record is journalled, passed with its history write.
    void logAddForGlog(const engine::AccessRecord& record,
                       const engine::JournalPlace* place = nullptr);
    void logAddForSlog(const engine::SystemRecord& record,
                       const engine::JournalPlace* place = nullptr);

    // The read-back of a user enrolled at a controller, and its send to another controller
    // (fnc_AutoSaveEnrollUser, fnc_SendEnrollUser); set when the program is wired.
    std::function<void(int controller, const QString& user_id)> fnc_AutoSaveEnrollUser;
    std::function<void(int controller, const QString& user_id)> fnc_SendEnrollUser;

    EventRecord& Event() { return event_; }
    EventView& View() { return view_; }
    EventPanels& Panels() { return panels_; }
    EngineClock& Clock() { return clock_; }
    engine::EventRouter& Router() { return router_; }
    engine::EventHistory& History() { return history_; }

  private:
    EventRecord& event_;
    EventView& view_;
    EventPanels& panels_;
    EngineClock& clock_;
    SiteLink& site_;
    engine::EventHistory history_;
    engine::EventRouter router_;
};
