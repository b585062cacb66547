// A temporary program folder with a main database made from the schema, the program's ending
// recorded instead of done, and every start-up window dropped afterwards.
#pragma once

#include <gtest/gtest.h>

#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

#include "config/mod_languagetable.h"
#include "config/setup_config.h"
#include "config/tests/test_folder.h"
#include "data/mod_database.h"
#include "data/polling.h"
#include "data/site_tables.h"
#include "data/user_table.h"
#include "shell/f_mainprogramstart.h"
#include "shell/f_mainscreen.h"
#include "shell/program_end.h"
#include "shell/program_seams.h"
#include "shell/program_state.h"
#include "shell/session.h"
#include "testing/recording_seams.h"

class ShellTest : public ProgramFolderTest {
  protected:
    void SetUp() override {
        ProgramFolderTest::SetUp();
        shell::SetProgramEnd([this](int code) { ended.push_back(code); });
        ::Setup() = SetupConfig();
        site::Controllers() = {};
        site::Holidays() = {};
        site::Timezones() = {};
        users::Users() = {};
        shell::Seams().steps = &steps;
        shell::PollingEnabled() = 0;
    }

    void TearDown() override {
        shell::ResetSession();
        shell::ResetSeams();
        Mod_Database::fnc_DBClose();
        shell::SetProgramEnd(nullptr);
        ProgramFolderTest::TearDown();
    }

    // Database/Database.MDB from the schema, then the given statements.
    void MakeDatabase(const QStringList& statements = {}) {
        MakeFolder(QStringLiteral("Database"));
        {
            QSqlDatabase db =
                QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("prep"));
            db.setDatabaseName(Path(QStringLiteral("Database/Database.MDB")));
            ASSERT_TRUE(db.open());
            QFile schema(QStringLiteral(SCHEMA_SQL));
            ASSERT_TRUE(schema.open(QIODevice::ReadOnly));
            QString text;
            for (const QString& line : QString::fromUtf8(schema.readAll()).split(u'\n')) {
                if (!line.trimmed().startsWith(QLatin1String("--"))) text += line + u'\n';
            }
            QStringList all = text.split(u';');
            all += statements;
            for (const QString& s : all) {
                if (s.trimmed().isEmpty()) continue;
                QSqlQuery q(db);
                ASSERT_TRUE(q.exec(s)) << s.toStdString() << q.lastError().text().toStdString();
            }
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("prep"));
    }

    void WriteSetup(const QByteArray& ini) {
        MakeFolder(QStringLiteral("SystemSetup"));
        WriteFile(QStringLiteral("SystemSetup/Setup.INI"), ini);
    }

    // Starts the program and waits until it ended or its main window is open and idle.
    bool Start() {
        if (!shell::StartProgram()) return false;
        if (F_MainProgramStart* w = shell::StartWindow()) {
            w->setAttribute(Qt::WA_DeleteOnClose, false);  // kept to read its rows
            QObject::connect(w, &F_MainProgramStart::statusShown,
                             [this](const QString& t) { statuses << t; });
            QObject::connect(w, &F_MainProgramStart::progressChanged,
                             [this](int v) { progress.push_back(v); });
        }
        return QTest::qWaitFor(
            [this] {
                const F_MainScreen* m = shell::MainScreen();
                return !ended.empty() || (m && m->FirstSizingDone && !m->Opening());
            },
            20000);
    }

    QString Row(int row) const { return shell::StartWindow()->RowResult[row]->text(); }

    // The start-up and opening steps of other windows, in order.
    QStringList trace;
    managertest::RecordingMainScreenSteps steps{trace};
    std::vector<int> ended;
    QStringList statuses;
    std::vector<int> progress;
};
