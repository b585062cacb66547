// A temporary program folder with a main database made from the schema, the program's ending
// recorded instead of done, and every start-up window dropped afterwards.
#pragma once

#include <gtest/gtest.h>

#include <QTest>

#include "data/mod_database.h"
#include "shell/f_mainprogramstart.h"
#include "shell/f_mainscreen.h"
#include "shell/program_end.h"
#include "shell/program_seams.h"
#include "shell/program_state.h"
#include "shell/session.h"
#include "testing/program_folder_test.h"
#include "testing/recording_seams.h"
#include "testing/schema_database.h"

class ShellTest : public managertest::ProgramFolderTest {
  protected:
    void SetUp() override {
        ProgramFolderTest::SetUp();
        shell::SetProgramEnd([this](int code) { ended.push_back(code); });
        shell::Seams().steps = &steps;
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
        ASSERT_TRUE(managertest::MakeSchemaDatabase(dir.path(), statements));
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
