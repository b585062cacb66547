// The baseline of the history benchmarks: one plain pass over day files, every line read and
// split at "," with the history's own splitter.
#pragma once

#include <QByteArray>
#include <QDate>
#include <QFile>
#include <cstring>

#include "engine/event_history.h"
#include "engine/history_reader.h"
#include "timing.h"

namespace bench {

// Seconds for the day files of `days` days from `first`; `fields` counts the user-ID bytes
// seen, so the pass cannot be optimised away. 1e9 when a file cannot be opened.
inline double PlainDayFilePass(const QDate& first, int days, size_t& fields) {
    const auto start = Clock::now();
    fields = 0;
    engine::HistoryFields line;
    for (int d = 0; d < days; ++d) {
        QFile f(engine::DayFilePath(first.addDays(d).toString(Qt::ISODate)));
        if (!f.open(QIODevice::ReadOnly)) return 1e9;
        const QByteArray bytes = f.readAll();
        const char* p = bytes.constData();
        const char* end = p + bytes.size();
        while (p < end) {
            const char* eol = static_cast<const char*>(std::memchr(p, '\n', end - p));
            if (!eol) eol = end;
            if (engine::SplitHistoryLine(QByteArrayView(p, eol - p), line))
                fields += static_cast<size_t>(line.field[engine::kHistUserID].size());
            p = eol + 1;
        }
    }
    return Seconds(start);
}

}  // namespace bench
