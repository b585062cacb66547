// The Excel import with threads that cannot be made: each start of the import refused in turn
// (the reading thread, the worksheet's piece parsers or its inflating thread, the row readers,
// the password hashers), and then every one after it. The import either ends as the one with
// every thread, or says it cannot read the workbook (or hash its passwords) and leaves Member
// as it was; the program is never ended. This test program refuses threads itself.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTimer>
#include <map>
#include <memory>

#include "data/mod_database.h"
#include "data/user_table.h"
#include "data/user_table_db.h"
#include "testing/database_backends.h"
#include "testing/program_folder_test.h"
#include "testing/schema_database.h"
#include "testing/thread_refusal.h"
#include "testing/xlsx_workbook.h"
#include "users/f_setuserexcel.h"

namespace {

// Rows enough for several row readers, and a few passwords for several hashers.
constexpr int kUsers = 1200;
constexpr int kPasswords = 4;
// More starts than one import makes.
constexpr long kMostGrants = 64;

const QString kNoMemoryToRead = QStringLiteral("not enough memory to read the workbook");
const QString kNoMemoryToHash = QStringLiteral("not enough memory to hash the passwords");

std::map<int, QStringList> UserRows() {
    std::map<int, QStringList> rows{{1, {"heading"}}};
    for (int i = 0; i < kUsers; ++i)
        rows[4 + i] = QStringList{QString::number(100 + i),
                                  QStringLiteral("U%1").arg(i),
                                  "",
                                  "",
                                  "",
                                  "",
                                  "",
                                  "",
                                  "",
                                  "",
                                  i == 0 ? "1" : "0",
                                  "",
                                  i < kPasswords ? QStringLiteral("pw%1").arg(i) : QString()};
    return rows;
}

// The same rows in a worksheet that declares another encoding: it is parsed whole, inflated
// ahead on a thread of its own, rather than in pieces.
QByteArray WholeParsedSheet() {
    QByteArray xml =
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
        "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
        "<sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>heading</t></is></c></row>";
    for (const auto& [row, cells] : UserRows()) {
        if (row == 1) continue;
        xml += "<row r=\"" + QByteArray::number(row) + "\">";
        for (int c = 0; c < cells.size(); ++c) {
            if (cells[c].isEmpty()) continue;
            const QByteArray ref = QByteArray(1, char('A' + c)) + QByteArray::number(row);
            xml += "<c r=\"" + ref + "\" t=\"inlineStr\"><is><t>" + cells[c].toLatin1() +
                   "</t></is></c>";
        }
        xml += "</row>";
    }
    return xml + "</sheetData></worksheet>";
}

class ThreadRefusal : public managertest::ProgramFolderTest {
  protected:
    void SetUp() override {
        ProgramFolderTest::SetUp();
        ASSERT_TRUE(managertest::ConnectWithFreshTables(managertest::Backend::Sqlite, dir.path(),
                                                        {"Member"}));
        QSqlQuery q(Mod_Database::MainConnection());
        ASSERT_TRUE(
            q.exec("INSERT INTO Member (UserID, FirstName, Password) VALUES "
                   "('00000001', 'Old', 'None'), ('00000002', 'Older', 'None')"));
        ASSERT_TRUE(Mod_Database::fnc_ReadUserTable());
        form = std::make_unique<F_SetUserExcel>();
        form->TimerDelay1000->setInterval(5);
        boxes.answer = MsgAnswer::Yes;
    }
    void TearDown() override {
        managertest::GrantThreads(-1);
        form.reset();
        Mod_Database::fnc_DBClose();
        ProgramFolderTest::TearDown();
    }
    static int MemberCount() {
        QSqlQuery q(Mod_Database::MainConnection());
        return q.exec("SELECT COUNT(*) FROM Member") && q.next() ? q.value(0).toInt() : -1;
    }
    // The import of `path` with `granted` threads made and every later one refused; whether
    // it ended, its outcome in `imported`.
    bool Import(const QString& path, long granted, bool& imported) {
        form->chooseFile = [path](const QString&, const QString&) { return path; };
        form->cmdExcelSelect->click();
        QSignalSpy finished(form.get(), &F_SetUserExcel::ImportFinished);
        managertest::GrantThreads(granted);
        form->cmdStart->click();
        const bool ended = !finished.isEmpty() || finished.wait(120000);
        refused = managertest::RefusedThreads();
        managertest::GrantThreads(-1);
        imported = ended && finished.front().front().toBool();
        return ended;
    }

    std::unique_ptr<F_SetUserExcel> form;
    long refused = 0;
};

TEST_F(ThreadRefusal, EachStartRefusedEndsTheImportOrIsCopedWith) {
    const QString in_pieces = Path(QStringLiteral("pieces.xlsx"));
    const QString whole = Path(QStringLiteral("whole.xlsx"));
    ASSERT_TRUE(managertest::WriteXlsx(in_pieces, UserRows()));
    ASSERT_TRUE(managertest::WriteXlsxParts(whole, WholeParsedSheet()));
    for (const QString& path : {in_pieces, whole}) {
        SCOPED_TRACE(path.toStdString());
        int said_unreadable = 0;
        long granted = 0;
        for (; granted <= kMostGrants; ++granted) {
            SCOPED_TRACE(granted);
            const QString log_before = ErrorLog();
            const int unreadable_before = log_before.count(kNoMemoryToRead);
            const int unhashed_before = log_before.count(kNoMemoryToHash);
            const int members_before = MemberCount();
            bool imported = false;
            ASSERT_TRUE(Import(path, granted, imported));
            const QString log = ErrorLog();
            const int unreadable = log.count(kNoMemoryToRead) - unreadable_before;
            const int unhashed = log.count(kNoMemoryToHash) - unhashed_before;
            EXPECT_FALSE(form->Importing());
            if (imported) {
                EXPECT_EQ(unreadable + unhashed, 0);
                EXPECT_EQ(MemberCount(), kUsers);
                EXPECT_EQ(members::Users().UserTableCount, kUsers);
            } else {
                EXPECT_EQ(unreadable + unhashed, 1) << log.toStdString();
                EXPECT_EQ(MemberCount(), members_before);
                said_unreadable += unreadable;
            }
            // Every start had its thread: each before was refused once.
            if (refused == 0) break;
        }
        EXPECT_LE(granted, kMostGrants) << "an import kept making threads";
        EXPECT_GE(said_unreadable, 1);
    }
}

}  // namespace
