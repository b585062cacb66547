// The windows the event engine reaches in the running program: the client monitoring window
// once it is loaded.
#pragma once

#include "engine/event_panels.h"

namespace shell {

class ProgramSteps;

class ProgramPanels : public EventPanels {
  public:
    explicit ProgramPanels(ProgramSteps& steps) : steps_(steps) {}

    void SendActiveEvent() override;
    QString KioskRequestName() override;

  private:
    ProgramSteps& steps_;
};

}  // namespace shell
