// What a polling pass writes into the state panel (F_PanelState): a controller's connection
// text, and the panel shown when one controller keeps failing. This base does nothing.
#pragma once

#include <QString>

class StatePanel {
  public:
    virtual ~StatePanel() = default;

    // Column 5 of controller k's row.
    virtual void WriteConnection(int /*k*/, const QString& /*text*/) {}
    // Made visible after a controller's run of failures.
    virtual void ShowPanel() {}
};

// One shared instance that does nothing.
StatePanel& NoStatePanel();
