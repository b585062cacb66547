#include "transfer/received_files.h"

#include <chrono>
#include <string>
#include <system_error>
#include <utility>

namespace transfer {

ReceivedFiles::~ReceivedFiles() {
    Drain();
}

std::future<QStringList> ReceivedFiles::UserAdded() {
    std::vector<User>& users = filling_->users;
    const size_t first = users.empty() ? 0 : users.back().first + users.back().count;
    const size_t count = filling_->files.Size() - first;
    if (count == 0) return {};
    users.push_back({first, count, {}});
    return users.back().told.get_future();
}

void ReceivedFiles::Turn() {
    if (filling_->files.Size() == 0) return;
    if (flushing_.valid()) {
        if (filling_->files.Size() < kMostFiles &&
            flushing_.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
            return;
        flushing_.get();
    }
    auto batch = std::shared_ptr<Batch>(std::exchange(filling_, std::make_unique<Batch>()));
    try {
        flushing_ = std::async(std::launch::async, [batch] { Flush(*batch); });
    } catch (const std::system_error&) {
        // No thread to be had: flushed here instead.
        Flush(*batch);
    }
}

void ReceivedFiles::Drain() {
    if (flushing_.valid()) flushing_.get();
    if (filling_->files.Size() == 0) return;
    Flush(*filling_);
    filling_ = std::make_unique<Batch>();
}

void ReceivedFiles::Flush(Batch& batch) {
    const std::vector<std::string> failed = batch.files.Flush();
    for (User& user : batch.users) {
        QStringList problems;
        for (size_t i = user.first; i < user.first + user.count; ++i)
            if (!failed[i].empty()) problems << QString::fromStdString(failed[i]);
        user.told.set_value(problems);
    }
}

}  // namespace transfer
