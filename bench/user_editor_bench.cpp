// The user editor with a full user table: OK on a new user against writing the same entry with
// fnc_WriteUser plus one password hash (target: at most 1.2 times), and the user search
// listing every user against filling the same list widget with those rows directly (target:
// at most 2 times). Prints the times and ratios.
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <algorithm>
#include <cstdio>

#include "config/message_box.h"
#include "config/program_folder.h"
#include "config/setup_config.h"
#include "data/mod_database.h"
#include "data/user_password.h"
#include "data/user_table.h"
#include "data/user_table_db.h"
#include "testing/schema_database.h"
#include "timing.h"
#include "users/f_setuserdatabase.h"
#include "users/f_setusersearch.h"
#include "users/user_editing.h"

namespace {

using bench::Clock;
using bench::Seconds;
// One below the limit, so that OK adds the 32767th user.
constexpr int kUsers = members::kMaxUsers - 1;
// Used by both measurements. With five ratios, Median picks index 2 of the sorted order, the true
// middle.
constexpr int kRounds = 5;

// Fills Member with kUsers rows through a statement built from kMember, so the column names, the
// placeholders and the bound positions all follow that table's order. Returns false at the first
// failed insert, before the commit.
bool Fill() {
    QSqlDatabase db = Mod_Database::MainConnection();
    QStringList names, marks;
    for (const members::MemberColumn& c : members::kMember) {
        names << QLatin1String(c.name);
        marks << QStringLiteral("?");
    }
    // One transaction around all the inserts spares a separate commit for each row.
    db.transaction();
    QSqlQuery q(db);
    q.prepare(QStringLiteral("INSERT INTO Member (") + names.join(u',') +
              QStringLiteral(") VALUES (") + marks.join(u',') + u')');
    for (int u = 1; u <= kUsers; ++u) {
        for (int c = 0; c < members::kMemberColumns; ++c) {
            // A filler text that varies by row and column: row 1, column 2 gives "value 39". The
            // tests below replace it where a column needs a particular form, the last match
            // winning.
            QString v = QStringLiteral("value %1").arg(u * 37 + c);
            if (c == 0) v = QStringLiteral("%1").arg(u, 8, 10, QLatin1Char('0'));
            // The column is found by its member pointer, so its place in kMember does not matter.
            // User 42 gets card "0000000042".
            if (members::kMember[c].field == &members::UserTable::CardID)
                v = QStringLiteral("%1").arg(u, 10, 10, QLatin1Char('0'));
            if (members::kMember[c].date) v = QStringLiteral("2020-01-01");
            q.bindValue(c, v);
        }
        if (!q.exec()) return false;
    }
    return db.commit();
}

// Takes the user just added out of the table and Member again.
bool Undo() {
    // Deletes the entry at the table's last index, so it relies on the new user having been
    // appended there. The count must then be back at kUsers, which lets the next add start from
    // the same state.
    return Mod_Database::fnc_DeleteUser(members::Users().UserTableCount) &&
           members::Users().UserTableCount == kUsers;
}

// The baseline for the search: the same table walked from index 1, with six texts per row.
// Clearing the previous round's rows falls within the measured time.
void FillDirectly(QTreeWidget& list) {
    const members::UserTable& t = members::Users();
    list.clear();
    QList<QTreeWidgetItem*> rows;
    for (int i = 1; i <= t.UserTableCount; ++i)
        rows << new QTreeWidgetItem(QStringList{QString::number(i), t.UserID[i], t.CompanyID[i],
                                                t.CardID[i], t.DisplayName[i], t.Department[i]});
    // The rows go in with one call rather than one by one, and the widget owns them from here on.
    list.addTopLevelItems(rows);
}

// Answers each box with Ok at once, so that no click waits for an operator, and counts it so that
// main can tell a refused OK from a successful one.
class Silent : public MessageBoxes {
  public:
    MsgAnswer Show(const MessageRequest& request) override {
        std::fprintf(stderr, "box: %s\n", request.text.toUtf8().constData());
        ++shown;
        return MsgAnswer::Ok;
    }
    int shown = 0;
};

}  // namespace

int main(int argc, char** argv) {
    // Must come before QApplication, which picks its platform when constructed. A value already
    // set in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Silent boxes;
    SetMessageBoxes(&boxes);
    QTemporaryDir folder;
    if (!folder.isValid()) return 1;
    ProgramFolder::Set(folder.path());
    if (const auto made = managertest::MakeSchemaDatabase(folder.path()); !made) {
        std::fprintf(stderr, "%s\n", made.message());
        return 1;
    }
    Setup().DatabaseType = 0;
    Setup().INTER = QStringLiteral("0");
    // The order matters: connect, write the rows to Member, then read them into the table in
    // memory. The count check catches rows lost on the way.
    if (!Mod_Database::fnc_DBConnect() || !Fill() || !Mod_Database::fnc_ReadUserTable() ||
        members::Users().UserTableCount != kUsers) {
        std::fprintf(stderr, "set-up failed\n");
        return 1;
    }

    // The baseline writes the entry the OK made, so each round takes the OK first.
    bench::Paired add;
    for (int round = 0; round < kRounds; ++round) {
        F_SetUserDatabase form;
        // Building the form and pressing New stay outside the clock; only the click on OK is
        // timed.
        form.cmdNew->click();
        auto start = Clock::now();
        form.cmdOK->click();
        const double ok = Seconds(start);
        // Success means one more user, kUsers + 1, and no message box since the program began.
        if (members::Users().UserTableCount != kUsers + 1 || boxes.shown != 0) {
            std::fprintf(stderr, "OK did not add the user\n");
            return 1;
        }
        // The entry is copied out before Undo removes it, because the baseline has to write the
        // same data.
        const UserEditing::UserRecord entry =
            UserEditing::ReadRecord(members::Users().UserTableCount);
        if (!Undo()) return 1;

        // Making the entry and filling it are not timed; the clock covers just the hash and
        // fnc_WriteUser.
        const int n = Mod_Database::fnc_AddUserEntry();
        UserEditing::PutRecord(n, entry);
        start = Clock::now();
        // Replaces the password that PutRecord brought along, so that the baseline pays for one
        // hash of its own.
        members::Users().Password[n] = UserPassword::Hash(QStringLiteral("32767"));
        const bool written = Mod_Database::fnc_WriteUser(0, n, QString());
        // The time is read before Undo runs, which keeps the deletion out of the baseline.
        add.Add(ok, Seconds(start));
        if (!written || !Undo()) return 1;
    }
    std::printf("users: %d\n", kUsers);
    std::printf("baseline: fnc_WriteUser writing the same entry, plus one password hash\n");
    std::printf("OK on a new user: %.1f ms, fnc_WriteUser + hash: %.1f ms (best rounds)\n",
                add.BestMeasured() * 1e3, add.BestBaseline() * 1e3);
    bench::PrintRatio(add);
    std::printf("; target: at most 1.2)\n");

    F_SetUserSearch dialog(nullptr);
    dialog.ComboSearch->setCurrentIndex(1);
    dialog.TextSearch->clear();
    QTreeWidget plain;
    plain.setColumnCount(6);
    // The timed steps can return only their seconds, so a wrong row count is carried out through
    // this flag. Once false it stays false, and main fails after the last round.
    bool listed = true;
    const bench::Paired list = bench::RunPaired(
        kRounds,
        [&] {
            const auto start = Clock::now();
            dialog.DisplayAll();
            // Read before the rows are counted, so the check is not part of the measured time.
            const double seconds = Seconds(start);
            listed = listed && dialog.ListView1->topLevelItemCount() == kUsers;
            return seconds;
        },
        [&] {
            const auto start = Clock::now();
            FillDirectly(plain);
            return Seconds(start);
        });
    if (!listed) return 1;
    std::printf("baseline: the same rows put into a plain list widget directly\n");
    std::printf("search listing all: %.1f ms, the list filled directly: %.1f ms (best rounds)\n",
                list.BestMeasured() * 1e3, list.BestBaseline() * 1e3);
    bench::PrintRatio(list);
    std::printf("; target: at most 2)\n");
    // Closed while the temporary folder still exists; the folder is removed when main returns.
    Mod_Database::fnc_DBClose();
    return 0;
}
