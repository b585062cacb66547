#include "testing/special_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <thread>

namespace managertest {

bool MakeFifo(const QString& path) {
    QDir().mkpath(QFileInfo(path).path());
    return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
}

bool EndsWithin(std::chrono::milliseconds bound, const QString& fifo,
                const std::function<void()>& f) {
    using namespace std::chrono;
    std::atomic<bool> done{false};
    std::thread watchdog([&] {
        const QByteArray name = QFile::encodeName(fifo);
        const auto until = steady_clock::now() + bound;
        while (!done && steady_clock::now() < until) std::this_thread::sleep_for(10ms);
        // A reader held open lets a writer's open through; a writer opened and closed ends a
        // reader's open and its reads.
        const int reader = done ? -1 : ::open(name.constData(), O_RDONLY | O_NONBLOCK);
        while (!done) {
            const int writer = ::open(name.constData(), O_WRONLY | O_NONBLOCK);
            if (writer >= 0) ::close(writer);
            std::this_thread::sleep_for(10ms);
        }
        if (reader >= 0) ::close(reader);
    });
    const auto start = steady_clock::now();
    f();
    const auto took = steady_clock::now() - start;
    done = true;
    watchdog.join();
    return took < bound;
}

}  // namespace managertest
