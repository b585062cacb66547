// A temporary program folder for one test, the program-wide state at its defaults and the
// message boxes recorded and answered.
#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include "config/message_box.h"
#include "config/program_folder.h"
#include "testing/recorded_boxes.h"

namespace managertest {

class ProgramFolderTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    QString Path(const QString& relative) const { return dir.path() + u'/' + relative; }
    void MakeFolder(const QString& relative) const;
    void WriteFile(const QString& relative, const QByteArray& bytes) const;
    QByteArray ReadFile(const QString& relative) const;
    // Everything the error logs of the folder hold.
    QString ErrorLog() const;

    QTemporaryDir dir;
    RecordedBoxes boxes;
    MessageBoxes* previous = nullptr;
};

}  // namespace managertest
