// Seams that record what the engine, the main window and the user windows asked of them, each
// call's name (and argument after a blank) appended to one trace, so a test reads the order across
// seams.
#pragma once

#include <QString>
#include <QStringList>

#include "data/site_link.h"
#include "engine/after_pass_jobs.h"
#include "engine/event_panels.h"
#include "engine/state_panel.h"
#include "shell/main_screen_steps.h"

namespace managertest {

// Shared base of the recording classes below. They inherit it privately, so a test sees only the
// seam's interface, and most take its constructor as it is. Give several of them the same list and
// their calls interleave in the order they ran. The list is held by reference and must outlive the
// recorder.
class Recorder {
  public:
    explicit Recorder(QStringList& trace) : trace_(trace) {}

  protected:
    // Adds one entry per call: "ShowGrantedCard" with "3" becomes "ShowGrantedCard 3". An empty
    // argument leaves the name alone, with no blank after it.
    void Ran(const char* name, const QString& argument = {}) {
        trace_ << (argument.isEmpty() ? QLatin1String(name)
                                      : QLatin1String(name) + u' ' + argument);
    }

  private:
    QStringList& trace_;
};

// A granted card "opens" at its first show, as its window's load does.
class RecordingEventPanels : public EventPanels, Recorder {
  public:
    using Recorder::Recorder;

    // Sets the caller's flag to 1, so code that looks at it afterwards finds the card open.
    // UpdateGrantedCard leaves no such mark.
    void ShowGrantedCard(int k, int16_t& open) override {
        Ran("ShowGrantedCard", QString::number(k));
        open = 1;
    }
    void UpdateGrantedCard(int k) override { Ran("UpdateGrantedCard", QString::number(k)); }
    void ShowAlarmPanel() override { Ran("ShowAlarmPanel"); }
    void AlarmInsert() override { Ran("AlarmInsert"); }
    void SendActiveEvent() override { Ran("SendActiveEvent"); }
    // A question rather than an action: it leaves no trace entry and answers with what the test
    // put in map_open.
    int16_t MapPanelOpen() override { return map_open; }
    void RedrawAllByEvent(int controller) override {
        Ran("RedrawAllByEvent", QString::number(controller));
    }
    void RedrawAllByDoor(int controller) override {
        Ran("RedrawAllByDoor", QString::number(controller));
    }

    // Set by the test before the code under test asks; 0 unless changed.
    int16_t map_open = 0;
};

// Each job only leaves its name. The engine and the time passed in are not recorded, so a test can
// check which jobs ran and in what order, but not with what.
class RecordingAfterPassJobs : public AfterPassJobs, Recorder {
  public:
    using Recorder::Recorder;

    void fnc_DeleteRetiredUsers(EventEngine&, const QDateTime&) override {
        Ran("fnc_DeleteRetiredUsers");
    }
    void fnc_tb_door_view(EventEngine&) override { Ran("fnc_tb_door_view"); }
    void fnc_quenbydoor(EventEngine&) override { Ran("fnc_quenbydoor"); }
    void fnc_hospital_01(EventEngine&) override { Ran("fnc_hospital_01"); }
    void fnc_restartall() override { Ran("fnc_restartall"); }
};

class RecordingSiteLink : public SiteLink, Recorder {
  public:
    using Recorder::Recorder;

    // Not traced, so however often it is asked, the trace stays the same.
    QString KioskRequestName() override { return kiosk_name; }
    QString MobileCardName(const QString& user_id) override {
        Ran("MobileCardName", user_id);
        // The answer is a null string whatever the user id, so code under test sees no name from
        // here.
        return {};
    }
    void MobileMemberRequest(const QString& member_id) override {
        Ran("MobileMemberRequest", member_id);
    }
    void fnc_quenbydoor_event(const EventRecord&) override { Ran("fnc_quenbydoor_event"); }
    // Both numbers go into one argument: mode 1 and index 2 read "fnc_quenbysave 1 2".
    void fnc_quenbysave(int16_t mode, int16_t index) override {
        Ran("fnc_quenbysave", QString::number(mode) + u' ' + QString::number(index));
    }

    QString kiosk_name;
};

class RecordingStatePanel : public StatePanel, Recorder {
  public:
    using Recorder::Recorder;

    // The index comes before the text, so the argument is never empty: index 2 with an empty text
    // gives "WriteConnection 2 " with the blank kept at the end.
    void WriteConnection(int k, const QString& text) override {
        Ran("WriteConnection", QString::number(k) + u' ' + text);
    }
    void ShowPanel() override { Ran("ShowPanel"); }
};

// Records each step, then hands it to `next` when one is given (the program's own steps, say).
class RecordingMainScreenSteps : public MainScreenSteps, Recorder {
  public:
    // Without `next` the steps are recorded and nothing else happens. `next` is not owned and must
    // outlive this object.
    explicit RecordingMainScreenSteps(QStringList& trace, MainScreenSteps* next = nullptr)
        : Recorder(trace), next_(next) {}

    // The name is recorded before the step is handed on, so whatever the real step records itself
    // comes after it in the trace. The other steps keep the same order.
    void LoadAlarmPanel(F_MainScreen& w) override {
        Ran("LoadAlarmPanel");
        if (next_) next_->LoadAlarmPanel(w);
    }
    void LoadPanelServer(F_MainScreen& w) override {
        Ran("LoadPanelServer");
        if (next_) next_->LoadPanelServer(w);
    }
    void fnc_ReadConnIni() override {
        Ran("fnc_ReadConnIni");
        if (next_) next_->fnc_ReadConnIni();
    }
    void StartKiosk(F_MainScreen& w) override {
        Ran("StartKiosk");
        if (next_) next_->StartKiosk(w);
    }
    void ShowLogin(F_MainScreen& w) override {
        Ran("ShowLogin");
        if (next_) next_->ShowLogin(w);
    }
    void WriteLoginLabel(F_MainScreen& w) override {
        Ran("WriteLoginLabel");
        if (next_) next_->WriteLoginLabel(w);
    }
    void setTreeView(F_MainScreen& w) override {
        Ran("setTreeView");
        if (next_) next_->setTreeView(w);
    }
    void ShowSetConfig() override {
        Ran("ShowSetConfig");
        if (next_) next_->ShowSetConfig();
    }
    // The menu key is part of the entry, so a test can tell which form was asked for.
    void OpenMenuForm(F_MainScreen& w, const QString& key) override {
        Ran("OpenMenuForm", key);
        if (next_) next_->OpenMenuForm(w, key);
    }
    // The two window getters are not traced, and answer null when there is no `next`.
    QWidget* ClientMonitor() override { return next_ ? next_->ClientMonitor() : nullptr; }
    QWidget* Kiosk() override { return next_ ? next_->Kiosk() : nullptr; }

  private:
    MainScreenSteps* next_;
};

}  // namespace managertest
