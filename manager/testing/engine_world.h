// The engine's world for tests and benchmarks: a temporary program folder with default
// settings, the two event lists and the status cells, a clock the test sets, and small readers.
#pragma once

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <memory>
#include <vector>

#include "config/mod_generalfun.h"
#include "config/mod_setup.h"
#include "config/program_folder.h"
#include "config/setup_config.h"
#include "data/controller_status.h"
#include "data/site_tables.h"
#include "data/user_table.h"
#include "engine/engine_clock.h"
#include "engine/event_engine.h"
#include "mainscreen/status_cells.h"
#include "mainscreen/tree_event_view.h"
#include "testing/program_state_reset.h"
#include "testing/recorded_boxes.h"
#include "testing/recording_seams.h"

namespace managertest {

class FixedClock : public EngineClock {
  public:
    QDateTime Now() override { return now; }
    QDateTime now{QDate(2019, 9, 28), QTime(10, 20, 30)};
};

// The two event lists and the status cells, shown through the main window's view.
struct EventLists {
    EventLists() {
        access.setColumnCount(10);
        system.setColumnCount(4);
    }

    QTreeWidget access, system;
    StatusCells cells;
    EventWidgets widgets{&access, &system, &cells};
    TreeEventView view{widgets};
};

// A program folder with History/, default settings and texts, empty tables.
struct EngineWorld : EventLists {
    EngineWorld() {
        ResetProgramState();
        previous_boxes = SetMessageBoxes(&boxes);
        ProgramFolder::Set(folder.path());
        QDir(folder.path()).mkpath("SystemSetup");
        QDir(folder.path()).mkpath("History");
        Mod_Setup::LoadSetup();
    }
    ~EngineWorld() {
        ProgramFolder::Set({});
        SetMessageBoxes(previous_boxes);
    }

    void AddController(int k, const QString& name) {
        site::Controllers().ControllerCount = static_cast<int16_t>(k);
        site::Controllers().ControllerName[k] = name;
        site::Controllers().ID[k] = QString::number(k);
    }
    void AddUser(const QString& id, const QString& name, const QString& dept,
                 const QString& card = {}) {
        members::UserTable& t = members::Users();
        const int i = t.UserTableCount + 1;
        t.Reserve(i);
        t.UserTableCount = static_cast<int16_t>(i);
        t.UserID[i] = id;
        t.DisplayName[i] = name;
        t.Department[i] = dept;
        t.CardID[i] = card;
    }
    QStringList Row(QTreeWidget& list, int row) {
        QStringList texts;
        QTreeWidgetItem* item = list.topLevelItem(row - 1);
        for (int c = 0; item && c < item->columnCount(); ++c) texts << item->text(c);
        return texts;
    }
    QByteArray File(const QString& relative) {
        QFile f(ProgramFolder::Join(folder.path(), relative));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QString ErrorLog() {
        return QString::fromUtf8(
            File("err_" + QString::number(QDate::currentDate().year()) + ".txt"));
    }

    RecordedBoxes boxes;
    MessageBoxes* previous_boxes = nullptr;
    QTemporaryDir folder;
    FixedClock clock;
    EventRecord event;
    // What the panels, the state panel, the after-pass jobs and the site were asked, in order.
    QStringList trace;
    RecordingEventPanels panels{trace};
    RecordingStatePanel state{trace};
    RecordingAfterPassJobs jobs{trace};
    RecordingSiteLink site{trace};
    EventEngine engine{event, view, panels, clock, site};
};

}  // namespace managertest
