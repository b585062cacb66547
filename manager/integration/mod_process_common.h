// What the site jobs share: a guard against a job re-entered from pumped window events, the
// reading of numbers the site wrote.
#pragma once

#include <QDateTime>
#include <QDeadlineTimer>
#include <QSqlRecord>
#include <QString>
#include <QVariantList>
#include <optional>

namespace Mod_Process {

// Holds a job's running flag for one run; a second run while it is held does nothing.
class JobGuard {
  public:
    explicit JobGuard(bool& running) : running_(running), entered_(!running) {
        if (entered_) running_ = true;
    }
    ~JobGuard() {
        if (entered_) running_ = false;
    }
    JobGuard(const JobGuard&) = delete;
    JobGuard& operator=(const JobGuard&) = delete;
    explicit operator bool() const { return entered_; }

  private:
    bool& running_;
    bool entered_;
};

// A job starts no new row once it has run this long in a pass; the rest wait for the next pass,
// which would otherwise wait for them.
inline constexpr int kPassBudgetMs = 2000;

inline QDeadlineTimer PassBudget() {
    return QDeadlineTimer(kPassBudgetMs);
}

// "column = ?" with its value, or "column IS NULL" for a Null: a row whose key holds a Null is
// found again too.
inline QString KeyMatch(const QString& column, const QVariant& value, QVariantList& values) {
    if (value.isNull()) return column + QStringLiteral(" IS NULL");
    values << value;
    return column + QStringLiteral(" = ?");
}

// Every column of a row as read, a Null told from an empty text: identical rows give the same
// text.
inline QString RowText(const QSqlRecord& row) {
    QString text;
    for (int c = 0; c < row.count(); ++c)
        text += (row.isNull(c) ? QStringLiteral("N") : u'V' + row.value(c).toString()) + u'\x1f';
    return text;
}

// Digits only (blanks around allowed), at most max_digits of them, value up to max_value.
inline std::optional<qint64> WholeNumber(const QString& text, int max_digits, qint64 max_value) {
    const QString t = text.trimmed();
    if (t.isEmpty() || t.size() > max_digits) return std::nullopt;
    for (QChar c : t)
        if (c < u'0' || c > u'9') return std::nullopt;
    const qint64 v = t.toLongLong();
    if (v > max_value) return std::nullopt;
    return v;
}

// The last n characters of n zeros followed by text.
inline QString ZeroPadded(const QString& text, int n) {
    return (QString(n, u'0') + text).right(n);
}

}  // namespace Mod_Process
