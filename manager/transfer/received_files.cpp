/*
 * Queues the finger templates of received users and writes them a batch at a time on a second
 * thread while the next batch fills. For each user the caller adds files, closes the user's range
 * with UserAdded and then calls Turn; Drain ends the run. One flush exists at a time: the flush
 * thread touches only its own batch and flushed_, and flushing_ carries what it threw back to
 * AwaitFlushing.
 */
#include "transfer/received_files.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>

#include "config/program_folder.h"
#include "config/window_thread.h"
#include "platform/thread_start.h"

namespace transfer {

int AddEnrolledFingers(const QString& userID, const enrolment::EnrollRecord& record,
                       TemplateFile::TemplateBatch& files, const std::function<void()>& unnamed) {
    const std::filesystem::path folder(ProgramFolder::Get().toStdString());
    const std::string user = userID.toStdString();
    int held = 0;
    for (const enrolment::FingerPlace& f : enrolment::kFingers) {
        if (record.Word(f.flag) != 1) continue;
        // Counted before the path is made, so a finger whose file cannot be named still counts as
        // held.
        ++held;
        const auto path = TemplateFile::TemplateFilePath(folder, f.which, user);
        if (!path) {
            unnamed();
            continue;
        }
        TemplateFile::TemplateRecord block;
        const auto bytes = record.Span(f.block, TemplateFile::kRecordSize);
        std::copy(bytes.begin(), bytes.end(), block.begin());
        std::error_code ec;
        std::filesystem::create_directories(path->parent_path(), ec);
        files.Add(*path, block);
    }
    return held;
}

ReceivedFiles::~ReceivedFiles() {
    // Reached undrained only when a run was cut short: no window events while it unwinds.
    AwaitFlushing(false);
    if (filling_->files.Size() > 0) Flush(*filling_);
}

std::future<QStringList> ReceivedFiles::UserAdded() {
    std::vector<User>& users = filling_->users;
    // A user's range starts where the previous one ended: after a range of first 0 and count 2, a
    // batch of 5 files gives first 2 and count 3. UserAdded must therefore come before Turn, which
    // may swap the batch.
    const size_t first = users.empty() ? 0 : users.back().first + users.back().count;
    const size_t count = filling_->files.Size() - first;
    if (count == 0) return {};
    users.push_back({first, count, {}});
    return users.back().told.get_future();
}

void ReceivedFiles::Turn() {
    if (filling_->files.Size() == 0) return;
    if (flushing_.valid()) {
        // While a flush is still running, a batch below kMostFiles is left to a later call, so
        // Turn returns at once.
        if (filling_->files.Size() < kMostFiles && !flushed_.load(std::memory_order_acquire))
            return;
        AwaitFlushing(true);
    }
    Launch();
}

void ReceivedFiles::Drain() {
    AwaitFlushing(true);
    if (filling_->files.Size() == 0) return;
    Launch();
    AwaitFlushing(true);
}

void ReceivedFiles::Launch() {
    auto batch = std::shared_ptr<Batch>(std::exchange(filling_, std::make_unique<Batch>()));
    // Cleared before the thread starts, or a quick flush could have its true overwritten and the
    // wait would never end.
    flushed_.store(false, std::memory_order_relaxed);
    auto flush = std::make_shared<std::packaged_task<void()>>([this, batch] {
        // Told however the flush ends, so that a wait for it ends too (and get() rethrows).
        struct Told {
            std::atomic<bool>& flushed;
            ~Told() {
                flushed.store(true, std::memory_order_release);
                WakeWindowThread();
            }
        } told{flushed_};
        Flush(*batch);
    });
    flushing_ = flush->get_future();
    // No thread to be had: flushed here instead.
    platform::StartThread(
        flusher_, [flush] { (*flush)(); }, [&flush] { (*flush)(); });
}

void ReceivedFiles::AwaitFlushing(bool windowEvents) {
    if (!flushing_.valid()) return;
    if (windowEvents)
        RunWindowEventsUntil([this] { return flushed_.load(std::memory_order_acquire); });
    // Then the thread has at most its wake-up of the window left.
    if (flusher_.joinable()) flusher_.join();
    // Joined before get(), which may rethrow: a thread left joinable would end the program when
    // flusher_ is destroyed. get() also makes flushing_ invalid, the sign that no flush is
    // pending.
    flushing_.get();
}

void ReceivedFiles::Flush(Batch& batch) {
    const std::vector<std::string> failed = batch.files.Flush();
    for (User& user : batch.users) {
        QStringList problems;
        // The batch's results are indexed in the order the files were added, with an empty text
        // for a file that went in.
        for (size_t i = user.first; i < user.first + user.count; ++i)
            if (!failed[i].empty()) problems << QString::fromStdString(failed[i]);
        user.told.set_value(problems);
    }
}

}  // namespace transfer
