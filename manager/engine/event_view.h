// What the engine shows in the main window: the two event lists, the status cells, the
// controller being visited, the pass progress, the clock and the photo box. F_MainScreen
// implements it over its own widgets; TreeEventView is the plain Qt one.
#pragma once

#include <QColor>
#include <QDateTime>
#include <QString>
#include <QStringList>

enum class EventList { Access, System };

class EventView {
  public:
    virtual ~EventView() = default;

    virtual int RowCount(EventList list) = 0;
    virtual void RemoveBottomRow(EventList list) = 0;
    // A new row 1 (the top); icon is an index into the event images, 0 for none.
    virtual void InsertTopRow(EventList list, const QStringList& columns, QColor colour,
                              int icon) = 0;
    // Row 1 is the top row.
    virtual void SelectAccessRow(int row) = 0;
    // The first selected access row counting from 1, 0 when none is.
    virtual int SelectedAccessRow() = 0;
    virtual QStringList AccessRow(int row) = 0;

    virtual void SetStatusColour(int k, QColor colour) = 0;
    virtual void ShowController(int k) = 0;
    virtual void SetProgress(int value, int maximum) = 0;
    virtual void ShowClock(const QDateTime& now) = 0;
    virtual void ShowPhoto(const QString& path) = 0;
};
