// The door-open request server's own database "dooropen.mdb" (an SQLite file beside the main
// database): its table dooropen_tbl made when missing, one row per handled request, and the
// search by date. Each call opens the file and closes it again before it returns.
#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace dooropen {

struct DoorOpenRow {
    QString dooropen_date;  // "yyyy-mm-dd"
    QString dooropen_time;  // "HH:mm:ss"
    int32_t dooropen_tidno = 0;
    QString dooropen_ipno;
    QString dooropen_portno;
    QString dooropen_cardno;
    QString dooropen_flag;
    QString dooropen_name;
    QString dooropen_result;

    bool operator==(const DoorOpenRow&) const = default;
};

// With scope "ALL": makes the file (readable by its owner only) when it does not exist, and the
// table with its index NEWIndex when it is missing; a table that exists keeps its rows. False
// after one error-log entry "mdl_Database - fnc_DBableCreation_err".
bool fnc_DBableCreation(const QString& path, const QString& scope);

// Appends one row. False with the reason in *error; the file is never made here.
bool AddRow(const QString& path, const DoorOpenRow& row, QString* error = nullptr);

// The rows whose date lies between the two "yyyy-mm-dd" texts, both included, in the order the
// table holds them; nullopt (logged, "mdl_Function - fnc_dstable_err") when the file cannot be
// read.
std::optional<std::vector<DoorOpenRow>> SearchRows(const QString& path, const QString& from,
                                                   const QString& to);

}  // namespace dooropen
