// SIGTERM and SIGINT as the main window's close request.
#include "shell/close_signals.h"

#include <QSocketNotifier>

#include "platform/close_signals.h"
#include "shell/session.h"

namespace shell {

void InstallCloseSignals(QObject* parent) {
    const int socket = platform::CloseSignalSocket();
    if (socket < 0) return;
    auto* notifier = new QSocketNotifier(socket, QSocketNotifier::Read, parent);
    QObject::connect(notifier, &QSocketNotifier::activated, parent, [] {
        platform::TakeCloseSignal();
        RequestClose();
    });
}

}  // namespace shell
