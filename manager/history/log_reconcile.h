// A controller's granted access records put into the history when it does not hold them yet.
#pragma once

#include <QHash>
#include <QSet>
#include <QString>

namespace history {

// One record as the log viewer lists it.
struct LogRow {
    QString date;  // "YYYY-MM-DD"
    QString time;  // "HH:NN:SS"
    QString user_id;
    QString user_name;
    QString department;
    QString function_key;
};

// Checks and writes the records of one controller. Each day of the history is read once, at
// its first record, and kept up to date with what is written after.
class HistoryReconciler {
  public:
    // place: the controller's name, blanks at both ends removed.
    explicit HistoryReconciler(const QString& place);

    enum class Outcome { Written, Present, Failed };
    // Failed: `reason` says why the record is not in the history.
    Outcome Reconcile(const LogRow& row, QString& reason);

  private:
    struct Day {
        QString error;  // the day could not be read: nothing of it is written
        QSet<QString> keys;
    };
    const Day& Load(const QString& date);
    QString Key(const LogRow& row) const;
    bool Write(const LogRow& row, QString& reason, bool& in_home);

    QString place_;
    bool table_;
    bool table_copy_;
    QHash<QString, Day> days_;
};

}  // namespace history
