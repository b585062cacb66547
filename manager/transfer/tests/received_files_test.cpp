// Received users' template files put in place a batch at a time, each user told its own.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <string>
#include <vector>

#include "template_flush_gate.h"
#include "testing/thread_refusal.h"
#include "transfer/received_files.h"

namespace {

namespace fs = std::filesystem;

TemplateFile::TemplateRecord RecordOf(uint8_t fill) {
    TemplateFile::TemplateRecord r;
    r.fill(fill);
    return r;
}

std::string Contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class ReceivedFilesTest : public ::testing::Test {
  protected:
    QTemporaryDir temp;
    fs::path dir{temp.path().toStdString()};
};

// Users whose files share a batch are told apart: a file that cannot be put in place is its own
// user's failure, and a user without files has nothing to wait for.
TEST_F(ReceivedFilesTest, EachUserIsToldItsOwnFiles) {
    // A folder in the place of one file: written, but not renamed over it.
    fs::create_directories(dir / "blocked" / "inside");
    const struct {
        std::vector<std::string> files;
        bool fails;
    } users[] = {
        {{"1"}, false}, {{"2", "3"}, false}, {{}, false}, {{"4", "blocked"}, true}, {{"5"}, false},
    };
    transfer::ReceivedFiles files;
    std::vector<std::future<QStringList>> told;
    for (const auto& user : users) {
        for (const std::string& name : user.files) files.Filling().Add(dir / name, RecordOf(7));
        told.push_back(files.UserAdded());
        files.Turn();
    }
    files.Drain();
    for (size_t u = 0; u < told.size(); ++u) {
        SCOPED_TRACE(u);
        ASSERT_EQ(told[u].valid(), !users[u].files.empty());
        if (!told[u].valid()) continue;
        ASSERT_EQ(told[u].wait_for(std::chrono::seconds(0)), std::future_status::ready);
        const QStringList problems = told[u].get();
        EXPECT_EQ(problems.size(), users[u].fails ? 1 : 0);
        if (users[u].fails) {
            EXPECT_TRUE(problems.front().startsWith("cannot rename over the old file"))
                << problems.front().toStdString();
        }
        for (const std::string& name : users[u].files) {
            if (name != "blocked") {
                EXPECT_EQ(Contents(dir / name), std::string(1416, 7)) << name;
            }
        }
    }
    EXPECT_TRUE(fs::exists(dir / "blocked" / "inside"));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 6)
        << "no temporary file is left";
}

// However far the disk falls behind, a batch takes a bounded number of files, and every user's
// files are in place once drained.
TEST_F(ReceivedFilesTest, ABatchIsBounded) {
    constexpr int kUsers = 500;
    std::vector<std::future<QStringList>> told;
    {
        transfer::ReceivedFiles files;
        for (int u = 0; u < kUsers; ++u) {
            for (const char* finger : {"a", "b"})
                files.Filling().Add(dir / (std::to_string(u) + finger),
                                    RecordOf(static_cast<uint8_t>(u)));
            told.push_back(files.UserAdded());
            files.Turn();
            ASSERT_LT(files.Filling().Size(), transfer::ReceivedFiles::kMostFiles) << u;
        }
    }  // drained
    for (int u = 0; u < kUsers; ++u) {
        ASSERT_EQ(told[u].wait_for(std::chrono::seconds(0)), std::future_status::ready) << u;
        EXPECT_TRUE(told[u].get().isEmpty()) << u;
        EXPECT_EQ(Contents(dir / (std::to_string(u) + "b")),
                  std::string(1416, static_cast<char>(u)));
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 2 * kUsers);
}

// On a slow disk the window's thread runs its events while it waits for a batch: when a full
// batch waits for the one before it, and at the end of a run.
TEST_F(ReceivedFilesTest, WaitsForTheDiskRunWindowEvents) {
    const fs::path folder = dir / "FingerTemplete";
    fs::create_directory(folder);
    for (const bool full : {true, false}) {
        SCOPED_TRACE(full ? "a full batch waits for the one before" : "the end waits");
        fs::remove_all(folder);
        fs::create_directory(folder);
        const transfer_test::TemplateFlushGate gate;
        std::vector<std::future<QStringList>> told;
        int file = 0;
        {
            transfer::ReceivedFiles files;
            const auto user = [&](size_t count) {
                for (size_t f = 0; f < count; ++f, ++file)
                    files.Filling().Add(folder / (std::to_string(file) + ".dat"), RecordOf(5));
                told.push_back(files.UserAdded());
                files.Turn();
            };
            user(1);  // its batch goes to the disk at once
            user(full ? transfer::ReceivedFiles::kMostFiles : 1);
            if (full) {
                EXPECT_FALSE(gate.WindowHeld()) << "the full batch's wait ran no event";
            }
            files.Drain();
            EXPECT_FALSE(gate.WindowHeld()) << "the wait at the end ran no event";
        }
        EXPECT_EQ(gate.Held(), file);
        for (auto& t : told) {
            ASSERT_EQ(t.wait_for(std::chrono::seconds(0)), std::future_status::ready);
            EXPECT_TRUE(t.get().isEmpty());
        }
        EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), file);
    }
}

// Without a thread to be had, each batch is put in place on the caller's thread.
TEST_F(ReceivedFilesTest, WithoutAThreadTheCallerPutsTheFilesInPlace) {
    std::vector<std::future<QStringList>> told;
    managertest::GrantThreads(0);
    {
        transfer::ReceivedFiles files;
        for (int user = 0; user < 3; ++user) {
            files.Filling().Add(dir / std::to_string(user), RecordOf(9));
            told.push_back(files.UserAdded());
            files.Turn();
        }
        files.Drain();
    }
    const long refused = managertest::RefusedThreads();
    managertest::GrantThreads(-1);
    EXPECT_GE(refused, 1);
    for (int user = 0; user < 3; ++user) {
        SCOPED_TRACE(user);
        auto& t = told[static_cast<size_t>(user)];
        ASSERT_EQ(t.wait_for(std::chrono::seconds(0)), std::future_status::ready);
        EXPECT_TRUE(t.get().isEmpty());
        EXPECT_EQ(Contents(dir / std::to_string(user)), std::string(1416, 9));
    }
}

}  // namespace
