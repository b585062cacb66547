/*
 * Decodes a controller's record into the current event, routes it, and then redraws the map panel
 * if it is open. Both methods fill the same event_, so each record is routed before the next one
 * overwrites it.
 */
#include "engine/event_engine.h"

#include "config/setup_config.h"
#include "data/site_tables.h"

void EventEngine::logAddForGlog(const engine::AccessRecord& record,
                                const engine::JournalPlace* place) {
    router_.Route(engine::DecodeAccessRecord(record, event_, site_), event_, place);
    if (panels_.MapPanelOpen() == 1) {
        panels_.RedrawAllByEvent(record.controller);
        // Asked again, so that the second redraw is skipped if the panel is no longer open after
        // the first.
        if (panels_.MapPanelOpen() == 1) panels_.RedrawAllByDoor(record.controller);
    }
}

void EventEngine::logAddForSlog(const engine::SystemRecord& record,
                                const engine::JournalPlace* place) {
    const engine::SystemDecoding decoded =
        engine::DecodeSystemRecord(record, event_, clock_.Now().time());
    router_.Route(decoded.level, event_, place);
    const SetupConfig& s = Setup();
    // "None" stands for every user at once, which is no user to read back.
    if (decoded.level == engine::kUserEnroll && record.code <= 4 && s.AutoSaveEnUser == 1 &&
        event_.EventUserID != QLatin1String("None")) {
        // A copy, so that the save and every send get the same user even if event_ changes
        // meanwhile.
        const QString user = event_.EventUserID;
        if (fnc_AutoSaveEnrollUser) fnc_AutoSaveEnrollUser(record.controller, user);
        if (s.AutoTranseferEnUser == 1 && fnc_SendEnrollUser) {
            const int count = site::Controllers().ControllerCount;
            // The source controller is left out: with three controllers and a record from 2, the
            // user goes to 1 and 3.
            for (int j = 1; j <= count && j <= site::kMaxControllers; ++j)
                if (j != record.controller) fnc_SendEnrollUser(j, user);
        }
    }
    if (decoded.mapRedraw && panels_.MapPanelOpen() == 1)
        panels_.RedrawAllByEvent(record.controller);
}
