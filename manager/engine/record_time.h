// The date and time texts of a controller record, and the check that they name a real moment.
#pragma once

#include <QString>
#include <cstdint>

namespace engine {

// Year in plain digits, month and day with two digits at least: "2019-09-05".
QString RecordDate(int32_t year, int32_t month, int32_t day);
// Two digits at least each: "07:03:00".
QString RecordTime(int32_t hour, int32_t minute, int32_t second);

// True for a calendar date "yyyy-MM-dd" and a clock time "HH:mm:ss", each in exactly that
// form: the texts RecordDate and RecordTime give for a real moment.
bool IsRecordMoment(const QString& date, const QString& time);

// True for a calendar date and a clock time, as IsRecordMoment; otherwise writes the texts to the
// error log under position, so that the event is still routed with the text as read.
bool CheckRecordMoment(const QString& date, const QString& time, const QString& position);

}  // namespace engine
