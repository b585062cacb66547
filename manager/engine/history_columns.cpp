/*
 * Turns the column table into the event's texts and the INSERT statement that takes them; both
 * walk kHistoryColumns in the same order, so each text binds to the mark of its own column.
 */
#include "engine/history_columns.h"

namespace engine {

QStringList HistoryTexts(const EventRecord& event) {
    QStringList texts;
    texts.reserve(kHistFields);
    for (const HistoryColumn& c : kHistoryColumns) texts << event.*c.text;
    return texts;
}

QString HistoryInsert(const char* date_column) {
    QStringList names, marks;
    for (const HistoryColumn& c : kHistoryColumns) {
        names << QLatin1String(c.field == kHistDate ? date_column : c.name);
        marks << QStringLiteral("?");
    }
    return QStringLiteral("INSERT INTO History (") + names.join(QStringLiteral(", ")) +
           QStringLiteral(") VALUES (") + marks.join(QStringLiteral(", ")) + u')';
}

}  // namespace engine
