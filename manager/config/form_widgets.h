// Builders of the named widgets that the search and report windows share: the object name is
// what the caption setters and the tests find a control by.
#pragma once

#include <QString>

class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QPushButton;
class QTreeWidget;
class QWidget;

QLabel* NamedLabel(QWidget* parent, const QString& name);

// Never the dialog's default button: Enter in a field must not start a search.
QPushButton* NamedButton(QWidget* parent, const QString& name);

// Each push button below `window` at least as wide as its caption with a button's margin and
// frame on both sides; for windows whose captions come after their layout is built.
void FitButtonsToCaptions(QWidget* window);

// A flat result list with rows of one height, alternating colours and a header that sorts.
QTreeWidget* ResultList(QWidget* parent, const QString& name);

// The search period of the event windows: start and end dates ("yyyy-MM-dd", calendar
// pop-up) and the hour and minute lists of a daily window ("00" up), in a group box named
// `frame_name`, with the labels "Label1_4", "Label1_0", "Label1_1" and "Label1_2" before them.
struct SearchPeriodControls {
    QGroupBox* frame = nullptr;
    QDateEdit *start = nullptr, *end = nullptr;
    QComboBox *start_hour = nullptr, *start_minute = nullptr;
    QComboBox *end_hour = nullptr, *end_minute = nullptr;
};
SearchPeriodControls MakeSearchPeriod(QWidget* parent, const QString& frame_name);
