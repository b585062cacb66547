// The windows the event engine reaches in the running program: the granted-access cards, the
// alarm panel once the main window has loaded it, the map panel while it is open, the client
// monitoring window once it is loaded.
#pragma once

#include "engine/event_panels.h"
#include "monitor/f_granted.h"

class F_PanelMap;
class QWidget;

namespace shell {

class ProgramSteps;

class ProgramPanels : public EventPanels {
  public:
    explicit ProgramPanels(ProgramSteps& steps);

    void ShowGrantedCard(int k, int16_t& open) override;
    void UpdateGrantedCard(int k) override;
    void ShowAlarmPanel() override;
    void AlarmInsert() override;
    void SendActiveEvent() override;
    int16_t MapPanelOpen() override;
    void RedrawAllByEvent(int controller) override;
    void RedrawAllByDoor(int controller) override;

  private:
    ProgramSteps& steps_;
    GrantedCards cards_;
};

// The map panel of the menu (C01): opened modeless, or brought forward when it is open.
void OpenMapPanel(QWidget* parent);
// The map panel while it is open; null otherwise.
F_PanelMap* MapPanel();

}  // namespace shell
