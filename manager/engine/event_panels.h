// The windows the event engine reaches while it routes an event: the granted-access cards,
// the alarm panel, the map panel, the monitoring clients, the door-open requester and the
// mobile cards, and the site history copy of an access event. This base does nothing, so the
// engine runs without any of them; the program plugs its windows in by overriding.
#pragma once

#include <QString>
#include <cstdint>

#include "config/event_record.h"

class EventPanels {
  public:
    virtual ~EventPanels() = default;

    // F_Granted1 to F_Granted6: card k shown (its load sets open to 1), and its Update.
    virtual void ShowGrantedCard(int /*k*/, int16_t& /*open*/) {}
    virtual void UpdateGrantedCard(int /*k*/) {}
    // F_PanelAlarm made visible, and AlarmInsert of the current event.
    virtual void ShowAlarmPanel() {}
    virtual void AlarmInsert() {}
    // F_PanelServer.SendActiveEvent: the current event to every monitoring client.
    virtual void SendActiveEvent() {}
    // F_PanelMap: MapPanelOpen (0 while the map was never opened) and its two redraws.
    virtual int16_t MapPanelOpen() { return 0; }
    virtual void RedrawAllByEvent(int /*controller*/) {}
    virtual void RedrawAllByDoor(int /*controller*/) {}
    // The door-open request server's requester name (KioskRequestName).
    virtual QString KioskRequestName() { return {}; }
    // The mobile-card name of a user ID (tb_door_view, tb_door_del); empty when none is found.
    virtual QString MobileCardName(const QString& /*user_id*/) { return {}; }
    // The row of tb_door_view for a member number (no leading zeros): its nm and mobile_id.
    // False when there is none or the site database cannot be asked.
    virtual bool DoorViewMember(const QString& /*member_id*/, QString& /*name*/,
                                QString& /*mobile_id*/) {
        return false;
    }
    // The site history row of an access event (fnc_quenbydoor_event).
    virtual void fnc_quenbydoor_event(const EventRecord& /*event*/) {}
};

// One shared instance that does nothing.
EventPanels& NoEventPanels();
