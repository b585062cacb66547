// Builders of the named widgets that the search and report windows share: the object name is
// what the caption setters and the tests find a control by.
#pragma once

#include <QString>

class QLabel;
class QPushButton;
class QTreeWidget;
class QWidget;

QLabel* NamedLabel(QWidget* parent, const QString& name);

// Never the dialog's default button: Enter in a field must not start a search.
QPushButton* NamedButton(QWidget* parent, const QString& name);

// A flat result list with rows of one height, alternating colours and a header that sorts.
QTreeWidget* ResultList(QWidget* parent, const QString& name);
