// Caption tables: for one form, which control gets which text of the text table. Applied to
// any widget tree whose controls carry the control names the table lists.
#pragma once

#include <QString>
#include <QStringList>
#include <span>

#include "config/mod_languagetable.h"

class QWidget;

// control: "" for the form itself, "Name" for a control, "Name(i)" for member i of a control
// array (the widget named "Name_i"), "Name.Tab(i)" for tab i of a tab control.
// text: literal text in which "{n}" stands for text n of the table.
struct CaptionRow {
    const char* control;
    const char* text;
};

// The text of a row's expression with the table's current texts.
QString CaptionText(const char* expression, const Mod_LanguageTable::Table& table);

// The widget a row's control names: the form, a descendant, or null.
QWidget* CaptionControl(QWidget* form, const QString& control);

// Writes every row; returns the controls that were missing or take no caption.
QStringList ApplyCaptions(QWidget* form, std::span<const CaptionRow> rows,
                          const Mod_LanguageTable::Table& table);
