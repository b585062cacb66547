// A temporary program folder for one test, with the message boxes recorded and answered.
#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <vector>

#include "config/message_box.h"
#include "config/program_folder.h"

// Each request is stored in call order and answered at once with `answer`, so code under test that
// asks a question gets its reply without a person. Set `answer` before the call for a reply other
// than Ok.
class RecordedBoxes : public MessageBoxes {
  public:
    MsgAnswer Show(const MessageRequest& request) override {
        shown.push_back(request);
        return answer;
    }
    std::vector<MessageRequest> shown;
    MsgAnswer answer = MsgAnswer::Ok;
};

class ProgramFolderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        ProgramFolder::Set(dir.path());
        // The handler that was in place is kept for TearDown to put back, since `boxes` is
        // destroyed with the fixture.
        previous = SetMessageBoxes(&boxes);
    }
    void TearDown() override {
        SetMessageBoxes(previous);
        ProgramFolder::Set(QString());
    }
    QString Path(const QString& relative) const { return dir.path() + u'/' + relative; }
    void MakeFolder(const QString& relative) const { ASSERT_TRUE(QDir().mkpath(Path(relative))); }
    // An existing file is replaced whole. The folder must exist already, as QFile creates none.
    void WriteFile(const QString& relative, const QByteArray& bytes) const {
        QFile f(Path(relative));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // A file that cannot be opened reads the same as an empty one.
    QByteArray ReadFile(const QString& relative) const {
        QFile f(Path(relative));
        if (!f.open(QIODevice::ReadOnly)) return {};
        return f.readAll();
    }

    QTemporaryDir dir;
    RecordedBoxes boxes;
    MessageBoxes* previous = nullptr;
};
