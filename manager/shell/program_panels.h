// The windows the event engine reaches in the running program: the client monitoring window
// once it is loaded, and the site database's look-ups and history copy.
#pragma once

#include "engine/event_panels.h"

namespace shell {

class ProgramSteps;

class ProgramPanels : public EventPanels {
  public:
    explicit ProgramPanels(ProgramSteps& steps) : steps_(steps) {}

    void SendActiveEvent() override;
    QString MobileCardName(const QString& user_id) override;
    bool DoorViewMember(const QString& member_id, QString& name, QString& mobile_id) override;
    void fnc_quenbydoor_event(const EventRecord& event) override;

  private:
    ProgramSteps& steps_;
};

}  // namespace shell
