// LogThrottle: at most one error-log line per key (a peer's address) and period, so that a peer
// knocking again and again costs the log one line a minute; the lines held back are counted and
// the count goes with the next line written for that key.
#pragma once

#include <QHash>
#include <QString>

class LogThrottle {
  public:
    explicit LogThrottle(qint64 period_ms = 60000) : period_(period_ms) {}

    // Whether a line for `key` is written now; when it is, `held_back` is the number of lines for
    // the key not written since the last one.
    bool Allow(const QString& key, qint64 now_ms, int* held_back = nullptr);
    // " (N more not logged)" for a count above 0, else nothing.
    static QString HeldBackNote(int held_back);

  private:
    struct Entry {
        qint64 logged_at = 0;
        int held_back = 0;
    };
    // Keys of peers that went quiet are forgotten, so that many addresses cannot grow the table.
    static constexpr qsizetype kMaxKeys = 4096;

    qint64 period_;
    QHash<QString, Entry> entries_;
};
