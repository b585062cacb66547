// The granted events of one report day, from its day file or the table History, with what the
// shared reader leaves unsaid: a missing day file apart from one that cannot be read, and the
// lines passed over for having too few fields.
#pragma once

#include <QByteArray>
#include <QDate>
#include <QString>
#include <cstddef>

#include "engine/history_reader.h"

namespace attendance {

struct DayRead {
    bool ok = true;      // false: the day could not be read; `error` says why
    bool found = true;   // false: no day file, so the day has no events
    size_t skipped = 0;  // lines of fewer than 11 fields
    QString error;
};

class GrantedHistory {
  public:
    explicit GrantedHistory(int database_type) : database_type_(database_type) {}

    // DatabaseType 0: the day file; otherwise the table.
    DayRead Read(const QDate& day, const engine::HistorySink& sink);

  private:
    DayRead ReadDayFile(const QDate& day, const engine::HistorySink& sink);

    int database_type_;
};

}  // namespace attendance
