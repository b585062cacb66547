// The windows the event engine reaches while it routes an event: the granted-access cards,
// the alarm panel, the map panel and the monitoring clients. This base does nothing, so the
// engine runs without any of them; the program plugs its windows in by overriding.
// A method is here only because the engine calls it: a window that needs another subsystem
// takes that subsystem's own interface (the site's is SiteLink), never a member here.
#pragma once

#include <cstdint>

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
};

// One shared instance that does nothing.
EventPanels& NoEventPanels();
