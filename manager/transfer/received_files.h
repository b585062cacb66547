// ReceivedFiles: the template files of received users, put in place a batch at a time.
#pragma once

#include <QString>
#include <QStringList>
#include <atomic>
#include <cstddef>
#include <functional>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "data/enroll_record.h"
#include "templates/template_file.h"

namespace transfer {

// Each user's files go into the filling batch; the batch is written and flushed on a thread of
// its own as soon as the one before it is in place, so that the exchanges with the controller
// go on meanwhile, never wait for the disk, and one flush of the disk serves every user received
// during the last. A user's own failures come back once its batch is in place. Where the
// window's thread waits for a batch, it runs its events meanwhile.
class ReceivedFiles {
  public:
    // Files a batch takes at most: a full batch waits for the one before it, so that a disk
    // that falls behind holds back the run rather than ever more users untold.
    static constexpr size_t kMostFiles = 256;

    ReceivedFiles() = default;
    ReceivedFiles(const ReceivedFiles&) = delete;
    ReceivedFiles& operator=(const ReceivedFiles&) = delete;
    ~ReceivedFiles();  // drains, without running window events

    // The batch the next user's files are added to.
    TemplateFile::TemplateBatch& Filling() { return filling_->files; }
    // The files added since the last call are one user's: what failed of them, once they are
    // in place; not valid when there were none.
    std::future<QStringList> UserAdded();
    // The filling batch goes to a flush when the one before is in place; a full one waits for
    // it.
    void Turn();
    // Every file added is in place (or failed), every user's future ready.
    void Drain();

  private:
    struct User {
        size_t first = 0;
        size_t count = 0;
        std::promise<QStringList> told;
    };
    struct Batch {
        TemplateFile::TemplateBatch files;
        std::vector<User> users;
    };
    static void Flush(Batch& batch);
    // The filling batch to a flush on a thread of its own (here when there is none to be had).
    void Launch();
    // Until the batch before is in place, running window events meanwhile when asked to.
    void AwaitFlushing(bool windowEvents);

    std::unique_ptr<Batch> filling_ = std::make_unique<Batch>();
    std::future<void> flushing_;        // the batch before: its end, and what it threw
    std::thread flusher_;               // its thread, when one could be made
    std::atomic<bool> flushed_{false};  // set by that thread at its end, before it wakes the window
};

// Each finger the record holds goes into `files` as the user's template file in the program
// folder, that folder made; `unnamed` is called for each one when no file can be named after the
// user. How many fingers the record holds.
int AddEnrolledFingers(const QString& userID, const enrolment::EnrollRecord& record,
                       TemplateFile::TemplateBatch& files, const std::function<void()>& unnamed);

}  // namespace transfer
