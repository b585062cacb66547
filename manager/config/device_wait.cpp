// DeviceWait: the windows held while window events run inside a device call or job.
#include "config/device_wait.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMainWindow>
#include <QPointer>
#include <QShortcut>
#include <QThread>
#include <vector>

namespace device_wait {
namespace {

constexpr char kLive[] = "portoraLiveInDeviceWait";

struct Wait {
    std::vector<QPointer<QWidget>> shown;  // the windows shown as it began
};
// Innermost last; only the window's thread touches it.
std::vector<Wait>& Waits() {
    static std::vector<Wait> waits;
    return waits;
}

bool Live(const QWidget* w) {
    return w->property(kLive).toBool();
}

bool Shown(const QWidget* window) {
    if (Waits().empty()) return false;
    for (const QPointer<QWidget>& w : Waits().back().shown)
        if (w == window) return true;
    return false;
}

bool IsInput(QEvent::Type type) {
    switch (type) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TabletPress:
        case QEvent::TabletRelease:
            return true;
        default:
            return false;
    }
}

// One filter for the application: every window's events pass it before the window's own.
class Guard : public QObject {
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject* receiver, QEvent* event) override {
        if (Waits().empty()) return false;
        // Only widgets, shortcuts and actions take what is refused. The receiver is asked first:
        // an event another thread posted to some other object is read by nothing of ours, so
        // nothing races Qt's queue lock, which the thread sanitizer cannot see.
        if (!receiver->isWidgetType() && !qobject_cast<QShortcut*>(receiver) &&
            !qobject_cast<QAction*>(receiver))
            return false;
        const QEvent::Type type = event->type();
        // A shortcut would run its action whichever window has the focus.
        if (type == QEvent::Shortcut || type == QEvent::ShortcutOverride) {
            auto* w = qobject_cast<QWidget*>(receiver);
            if (!w || Shown(w->window())) return Refuse(event);
            return false;
        }
        if (type != QEvent::Close && !IsInput(type)) return false;
        auto* w = qobject_cast<QWidget*>(receiver);
        if (!w) return false;
        QWidget* window = w->window();
        if (!Shown(window)) return false;  // a box the wait itself shows is answered
        if (type == QEvent::Close) {
            if (w != window || Live(window)) return false;
            // Other windows close as they like: none of them began work to leave.
            if (dynamic_cast<DeviceWindow*>(window) || qobject_cast<QMainWindow*>(window))
                return Refuse(event);
            return false;
        }
        if (Live(window) && type == QEvent::KeyPress &&
            static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
            return false;
        for (QWidget* p = w; p && p != window; p = p->parentWidget())
            if (Live(p)) return false;
        return Refuse(event);
    }

  private:
    static bool Refuse(QEvent* event) {
        event->ignore();
        return true;
    }
};

void Install() {
    static QPointer<Guard> guard;
    if (guard) return;
    guard = new Guard(qApp);
    qApp->installEventFilter(guard);
}

bool OnWindowThread() {
    return qApp && QThread::currentThread() == qApp->thread();
}

}  // namespace

DeviceWait::DeviceWait() : marked_(OnWindowThread()) {
    if (!marked_) return;
    Install();
    Wait wait;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible()) wait.shown.emplace_back(w);
    Waits().push_back(std::move(wait));
}

DeviceWait::~DeviceWait() {
    if (marked_) Waits().pop_back();
}

bool Running() {
    return OnWindowThread() && !Waits().empty();
}

bool Holds(const QWidget* window) {
    return OnWindowThread() && Shown(window);
}

void KeepLive(QWidget* widget) {
    widget->setProperty(kLive, true);
}

}  // namespace device_wait

void DeviceWindow::done(int result) {
    if (device_wait::Holds(this)) return;
    QDialog::done(result);
}

void DeviceWindow::setVisible(bool visible) {
    if (!visible && device_wait::Holds(this)) return;
    QDialog::setVisible(visible);
}
