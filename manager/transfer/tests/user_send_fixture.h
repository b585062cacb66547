// The user transfer screen over fake controllers: the transfer fixture plus an event engine
// whose system list and day files the runs write, a fixed clock and recorded after-pass jobs.
#pragma once

#include <QDir>
#include <QTreeWidget>
#include <memory>

#include "engine/event_engine.h"
#include "testing/engine_world.h"
#include "testing/recording_seams.h"
#include "transfer/f_usersend.h"
#include "transfer_fixture.h"

namespace transfer_test {

// A test adds users and starts fake controllers, calls Open(), ticks rows, clicks a button, then
// reads back what the run left in the system list, the day file, the boxes and the folder.
class UserSendTest : public TransferTest, protected managertest::EventLists {
  protected:
    void SetUp() override {
        TransferTest::SetUp();
        ASSERT_TRUE(QDir(folder.path()).mkpath(QStringLiteral("History")));
        SetupConfig& s = ::Setup();
        // Both switches are set for levels 3 and 4, since tests look for a run's events in the
        // list and in the day file.
        for (int level : {3, 4}) s.EventLevelDisplay[level] = s.EventLevelSave[level] = 1;
        // Expected texts depend on this moment: the name in DayFileLines(), the 09:07:05 stamps
        // and the year in the duplicate log's name.
        clock.now = QDateTime(QDate(2024, 3, 5), QTime(9, 7, 5));
        // Each box is answered Yes, so the question before Delete All lets the run go on.
        boxes.answer = MsgAnswer::Yes;
    }
    void TearDown() override {
        form.reset();
        TransferTest::TearDown();
    }

    // A second call replaces the screen, so references from the first one dangle and its ticks are
    // gone.
    F_UserSend& Open() {
        form = std::make_unique<F_UserSend>(engine, site);
        return *form;
    }
    // The user row with this UserID, or null.
    QTreeWidgetItem* UserRow(const QString& userID) const {
        for (int r = 0; r < form->ListUser->topLevelItemCount(); ++r)
            if (form->ListUser->topLevelItem(r)->text(0) == userID)
                return form->ListUser->topLevelItem(r);
        return nullptr;
    }
    void TickUsers(const QStringList& ids) {
        for (const QString& id : ids) {
            QTreeWidgetItem* row = UserRow(id);
            // A failed ASSERT leaves only this helper; the test body still goes on to its click.
            ASSERT_TRUE(row) << id.toStdString();
            row->setCheckState(0, Qt::Checked);
        }
    }
    void TickControllers(std::initializer_list<int> ks) {
        // Controllers count from 1 and rows from 0, so controller 1 is row 0.
        for (int k : ks) form->ListController->topLevelItem(k - 1)->setCheckState(0, Qt::Checked);
    }
    bool ControllerTicked(int k) const {
        return form->ListController->topLevelItem(k - 1)->checkState(0) == Qt::Checked;
    }
    QString UserColumn(int k) const {
        return form->ListController->topLevelItem(k - 1)->text(F_UserSend::kUserResult);
    }
    QStringList UserIDs() const {
        QStringList ids;
        for (int r = 0; r < form->ListUser->topLevelItemCount(); ++r)
            ids << form->ListUser->topLevelItem(r)->text(0);
        return ids;
    }
    // The system list's events, newest first, as "name user place desc".
    QStringList Events() const {
        QStringList out;
        for (int r = 0; r < system.topLevelItemCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < system.columnCount(); ++c) cells << system.topLevelItem(r)->text(c);
            out << cells.join(u'|');
        }
        return out;
    }
    // Lines of the day file of the clock's day.
    QStringList DayFileLines() const {
        QFile f(folder.path() + QStringLiteral("/History/H2024-03-05.TXT"));
        // A missing file gives an empty list, so indexing [0] needs at least one saved event.
        if (!f.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    }
    QByteArray ReadAll(const QString& relative) const {
        QFile f(folder.path() + u'/' + relative);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QStringList BoxTexts() const {
        QStringList out;
        for (const MessageRequest& r : boxes.shown) out << r.text;
        return out;
    }

    // Declaration order matters: engine takes event and clock, site takes trace, and form,
    // declared last, is destroyed first.
    managertest::FixedClock clock;
    EventRecord event;
    QStringList trace;
    managertest::RecordingSiteLink site{trace};
    EventEngine engine{event, view, NoEventPanels(), clock};
    std::unique_ptr<F_UserSend> form;
};

}  // namespace transfer_test
