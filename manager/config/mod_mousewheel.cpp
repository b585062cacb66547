#include "config/mod_mousewheel.h"

#include <QHeaderView>
#include <QPointer>
#include <QScrollBar>
#include <QTableWidget>
#include <QWheelEvent>
#include <algorithm>

namespace Mod_MouseWheel {
namespace {

constexpr int kMinimumPage = 10;

class WheelFilter;

// The one hook of the program. The form is kept by identity only, so the record can still be
// matched while the form is being destroyed.
struct Hook {
    const QObject* form = nullptr;
    WheelFilter* filter = nullptr;
};

Hook& Current() {
    static Hook hook;
    return hook;
}

// Windows' MK_ flags, so the key state means what the wheel message carried.
int KeyState(const QWheelEvent& event) {
    const Qt::MouseButtons buttons = event.buttons();
    const Qt::KeyboardModifiers keys = event.modifiers();
    return (buttons & Qt::LeftButton ? 0x01 : 0) | (buttons & Qt::RightButton ? 0x02 : 0) |
           (keys & Qt::ShiftModifier ? 0x04 : 0) | (keys & Qt::ControlModifier ? 0x08 : 0) |
           (buttons & Qt::MiddleButton ? 0x10 : 0);
}

// A child of the form, so it goes with the form even when nobody unhooks.
class WheelFilter : public QObject {
  public:
    WheelFilter(QWidget* form, QTableWidget* grid) : QObject(form), grid_(grid) {}
    ~WheelFilter() override {
        if (Current().filter == this) Current() = Hook{};
    }

    bool eventFilter(QObject* /*watched*/, QEvent* event) override {
        if (event->type() != QEvent::Wheel || !grid_) return false;
        auto* wheel = static_cast<QWheelEvent*>(event);
        const int rotation = wheel->angleDelta().y();
        // No vertical turn: a horizontal wheel or a gesture's start or end, not a notch.
        if (rotation == 0) return false;
        const QPoint at = wheel->globalPosition().toPoint();
        MouseWheelScroll(KeyState(*wheel), rotation, at.x(), at.y(), grid_);
        // Consumed, or the grid would scroll its own few lines on top of the page.
        wheel->accept();
        return true;
    }

  private:
    QPointer<QTableWidget> grid_;
};

void ShowAtTop(QTableWidget* grid, int row) {
    const QHeaderView* rows = grid->verticalHeader();
    QScrollBar* bar = grid->verticalScrollBar();
    if (grid->verticalScrollMode() == QAbstractItemView::ScrollPerPixel) {
        bar->setValue(rows->sectionPosition(row));
        return;
    }
    // Scrolling per item, the bar counts only the rows that are not hidden.
    const int visual = rows->visualIndex(row);
    int hidden = 0;
    for (int v = 0; v < visual; ++v) {
        if (rows->isSectionHidden(rows->logicalIndex(v))) ++hidden;
    }
    bar->setValue(visual - hidden);
}

}  // namespace

void HookMouseWheel(QWidget* form, QTableWidget* grid) {
    UnhookMouseWheel();
    if (!form || !grid) return;
    auto* filter = new WheelFilter(form, grid);
    // The grid takes the wheel itself before it could reach the form, so its parts are watched
    // too.
    for (QObject* watched : {static_cast<QObject*>(form), static_cast<QObject*>(grid),
                             static_cast<QObject*>(grid->viewport()),
                             static_cast<QObject*>(grid->verticalScrollBar())}) {
        if (watched) watched->installEventFilter(filter);
    }
    Current() = Hook{form, filter};
}

void UnhookMouseWheel() {
    WheelFilter* filter = Current().filter;
    Current() = Hook{};
    delete filter;  // a destroyed filter drops out of every object it watched
}

bool IsHookedForm(const QObject* form) {
    return form && Current().form == form;
}

void MouseWheelScroll(int /*keyState*/, int rotation, int /*x*/, int /*y*/, QTableWidget* grid) {
    if (!grid || grid->rowCount() <= 0) return;
    const int rowHeight = grid->rowHeight(0);
    const int page =
        std::max(rowHeight > 0 ? grid->viewport()->height() / rowHeight : 0, kMinimumPage);
    const int first = std::max(grid->rowAt(0), 0);
    // The old grid's row 0 was its header and its data ran from row 1 to rowCount - 1. Here the
    // header is a view of its own, so the same bounds are the first and the last table rows.
    const int top =
        rotation > 0 ? std::max(first - page, 0) : std::min(first + page, grid->rowCount() - 1);
    ShowAtTop(grid, top);
}

}  // namespace Mod_MouseWheel
