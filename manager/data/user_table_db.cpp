#include "data/user_table_db.h"

#include <sqlite3.h>

#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <vector>

#include "config/message_box.h"
#include "config/number_text.h"
#include "config/setup_config.h"
#include "data/db_text.h"
#include "data/login_masters.h"
#include "data/mod_database.h"
#include "data/row_reader.h"
#include "data/transfer_log.h"
#include "data/user_table.h"

namespace Mod_Database {

namespace {

using members::kMember;
using members::Users;
using members::UserTable;

const QString kWriteError = QStringLiteral("[ERROR] Write UserTable DataBase error");
// Digit texts up to this long convert to a whole number exactly.
constexpr int kLongestPadded = 18;

QString MemberColumnList() {
    QStringList names;
    for (const members::MemberColumn& c : kMember) names << QLatin1String(c.name);
    return names.join(QStringLiteral(", "));
}

// Position 8 of INTER "greater than 0" as text: any character above "0".
bool SiteColumnsRead(const SetupConfig& c) {
    const QChar ch = InterChar(c, 8);
    return !ch.isNull() && ch > u'0' && c.DatabaseType > 0;
}

QString NumberText(const QString& key) {
    const std::string utf8 = key.toStdString();
    const double value = NumberText::Val(utf8);
    return QString::number(value, 'f', value == std::floor(value) ? 0 : -1);
}

// Whether Member gives back exactly what was stored and Null where nothing was: every column
// declared TEXT without a default, UserID compared byte for byte, and no trigger that could
// change a row. The program's own schema is so; a file made by other software may not be.
bool MemberKeepsTexts(sqlite3* db) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA table_info(Member)", -1, &s, nullptr) != SQLITE_OK)
        return false;
    int columns = 0;
    bool plain = true;
    while (plain && sqlite3_step(s) == SQLITE_ROW) {
        ++columns;
        const auto* type = reinterpret_cast<const char*>(sqlite3_column_text(s, 2));
        plain =
            type && sqlite3_stricmp(type, "TEXT") == 0 && sqlite3_column_type(s, 4) == SQLITE_NULL;
    }
    sqlite3_finalize(s);
    if (!plain || columns == 0) return false;
    const char* collation = nullptr;
    if (sqlite3_table_column_metadata(db, nullptr, "Member", "UserID", nullptr, &collation, nullptr,
                                      nullptr, nullptr) != SQLITE_OK ||
        !collation || sqlite3_stricmp(collation, "BINARY") != 0)
        return false;
    if (sqlite3_prepare_v2(db,
                           "SELECT 1 FROM sqlite_master WHERE type = 'trigger' AND "
                           "tbl_name = 'Member' COLLATE NOCASE",
                           -1, &s, nullptr) != SQLITE_OK)
        return false;
    const bool triggers = sqlite3_step(s) != SQLITE_DONE;
    sqlite3_finalize(s);
    return !triggers;
}

// What each Member column reads as when it holds Null; shared, not made again for each of many
// thousand rows.
const std::array<QString, members::kMemberColumns>& WhenNullTexts() {
    static const auto texts = [] {
        std::array<QString, members::kMemberColumns> t;
        for (int c = 0; c < members::kMemberColumns; ++c)
            t[c] = QString::fromLatin1(kMember[c].when_null);
        return t;
    }();
    return texts;
}

bool Fail(const QString& fixed, const QString& description) {
    DbText::ShowError(fixed, description);
    return false;
}

}  // namespace

QString FormatDigits(const QString& text, int digits) {
    // The common cases, digits alone, cost no conversion: already in the held form, or padded
    // (leading zeros and all, which the conversion would have dropped and padded again).
    if (!text.isEmpty() &&
        std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; })) {
        if (text.size() >= digits) return text;
        if (digits <= kLongestPadded) {
            QString padded(digits, u'0');
            std::copy(text.begin(), text.end(), padded.begin() + (digits - text.size()));
            return padded;
        }
    }
    bool ok = false;
    const QString trimmed = text.trimmed();
    const qlonglong whole = trimmed.toLongLong(&ok);
    qlonglong value = whole;
    if (!ok) {
        const double d = trimmed.toDouble(&ok);
        if (!ok || !std::isfinite(d) || std::fabs(d) > 9e17) return text;
        value = std::llround(d);
    }
    const QString magnitude =
        QString::number(value < 0 ? -value : value).rightJustified(digits, u'0');
    return value < 0 ? u'-' + magnitude : magnitude;
}

QString PaddedNumber(qint64 number, int digits) {
    if (number < 0 || digits > kLongestPadded) return FormatDigits(QString::number(number), digits);
    std::array<char16_t, 20> text{};
    size_t at = text.size();
    do {
        text[--at] = static_cast<char16_t>(u'0' + number % 10);
        number /= 10;
    } while (number > 0);
    const auto size = static_cast<qsizetype>(text.size() - at);
    QString padded(std::max<qsizetype>(digits, size), u'0');
    std::copy(text.begin() + static_cast<std::ptrdiff_t>(at), text.end(), padded.end() - size);
    return padded;
}

QString ComposeDisplayName(const QString& first, const QString& middle, const QString& last) {
    auto present = [](const QString& s) { return !s.isEmpty() && s != QLatin1String("None"); };
    const bool f = present(first), m = present(middle), l = present(last);
    // A first name alone is shared, not copied: the user table holds many thousand.
    if (!m && !l) return f ? first : QStringLiteral("None");
    QString name;
    name.reserve(first.size() + middle.size() + last.size() + 2);
    if (f) name += first;
    const auto add = [&name](const QString& part) {
        name += u' ';
        name += part;
    };
    if (m) add(middle);
    if (l) add(last);
    return name;
}

bool fnc_ReadUserTable() {
    const QString kReadError = QStringLiteral("[ERROR] Read UserTable ");
    UserTable& t = Users();
    const SetupConfig& config = Setup();
    const bool site = SiteColumnsRead(config);
    QSqlDatabase db = MainConnection();
    t.UserTableCount = 0;
    if (!db.isOpen()) return Fail(kReadError, NotOpenDescription());

    QString sql = QStringLiteral("SELECT ") + MemberColumnList();
    if (site) sql += QStringLiteral(", srdate, srtime, rsstate");
    sql += QStringLiteral(" FROM Member ORDER BY UserID");
    QString error;
    const std::unique_ptr<RowReader> rows = OpenRows(db, sql, error);
    if (!rows) return Fail(kReadError, error);

    constexpr int kSite = members::kMemberColumns;
    const auto& whenNull = WhenNullTexts();
    int n = 0;
    while (rows->Next()) {
        if (rows->IsNull(0)) {
            ShowMessage(QStringLiteral("[ERROR] Reading UserID or UserName (Null) in Usertable DB"),
                        QStringLiteral("ERROR"));
            return false;
        }
        if (n == members::kMaxUsers) {
            return Fail(kReadError, QStringLiteral("Member holds more than %1 users; the rest "
                                                   "are not loaded")
                                        .arg(members::kMaxUsers));
        }
        ++n;
        t.Reserve(n);
        for (int c = 0; c < members::kMemberColumns; ++c)
            (t.*kMember[c].field)[n] = rows->IsNull(c) ? whenNull[c] : rows->Text(c);
        if (site) {
            t.License2[n] = rows->IsNull(kSite)
                                ? QStringLiteral("None")
                                : rows->Text(kSite) + u' ' +
                                      (rows->IsNull(kSite + 1) ? QString() : rows->Text(kSite + 1));
            t.License3[n] =
                rows->IsNull(kSite + 2) ? QStringLiteral("None") : rows->Text(kSite + 2);
        }
        t.DisplayName[n] = ComposeDisplayName(t.FirstName[n], t.MiddleName[n], t.LastName[n]);
        t.UserID[n] = FormatDigits(t.UserID[n], 8);
        t.FacilityCode[n] = FormatDigits(t.FacilityCode[n], 5);
        t.UserTableCount = static_cast<int16_t>(n);
    }
    if (const QString e = rows->Error(); !e.isEmpty()) return Fail(kReadError, e);
    return true;
}

bool LoadReplacedMembers(size_t count, const std::function<NewMember&(size_t i)>& rows) {
    UserTable& t = Users();
    // The read orders by UserID as the database compares text: byte for byte, which is the
    // order of QString's comparison only for ASCII.
    const auto ascii = [](const QString& s) {
        return std::all_of(s.begin(), s.end(), [](QChar c) { return c.unicode() < 0x80; });
    };
    sqlite3* db = SqliteHandle(MainConnection());
    bool fits = count <= static_cast<size_t>(members::kMaxUsers) && db &&
                !SiteColumnsRead(Setup()) && MemberKeepsTexts(db);
    for (size_t i = 0; fits && i < count; ++i) fits = ascii(rows(i).UserID);
    if (!fits) return fnc_ReadUserTable();

    // Where each column of the table comes from: a written column, or Null.
    using Field = QString NewMember::*;
    static const std::array<Field, members::kMemberColumns> written = [] {
        const std::pair<const char*, Field> columns[] = {
            {"UserID", &NewMember::UserID},          {"FirstName", &NewMember::FirstName},
            {"MiddleName", &NewMember::MiddleName},  {"LastName", &NewMember::LastName},
            {"CardType", &NewMember::CardType},      {"FacilityCode", &NewMember::FacilityCode},
            {"CardID", &NewMember::CardID},          {"CompanyID", &NewMember::CompanyID},
            {"Department", &NewMember::Department},  {"Position", &NewMember::Position},
            {"UserClass", &NewMember::UserClass},    {"ID", &NewMember::ID},
            {"Password", &NewMember::Password},      {"TimeZoneNo1", &NewMember::TimeZoneNo1},
            {"TimeZoneNo2", &NewMember::TimeZoneNo2}};
        std::array<Field, members::kMemberColumns> fields{};
        for (int c = 0; c < members::kMemberColumns; ++c)
            for (const auto& [name, field] : columns)
                if (qstrcmp(kMember[c].name, name) == 0) fields[c] = field;
        return fields;
    }();
    const auto& whenNull = WhenNullTexts();

    std::vector<NewMember*> order(count);
    for (size_t i = 0; i < count; ++i) order[i] = &rows(i);
    const auto by_id = [](const NewMember* a, const NewMember* b) { return a->UserID < b->UserID; };
    if (!std::is_sorted(order.begin(), order.end(), by_id))
        std::stable_sort(order.begin(), order.end(), by_id);
    t.Reserve(static_cast<int>(count));
    static const QString kEmpty = QStringLiteral("");
    const auto same = [](const QString& a, const QString& b) {
        return a.isSharedWith(b) && a.constData() == b.constData() && a.size() == b.size();
    };
    // Most columns hold the same shared text as the table before: left as they are.
    const auto take = [&same](QString& to, const QString& from) {
        if (!same(to, from)) to = from;
    };
    // A row's own texts are moved: their strings are not touched again.
    const auto move = [&same](QString& to, QString& from) {
        if (!same(to, from)) to = std::move(from);
    };
    // A column's texts mostly repeat: the facility code is formatted once for a run of them.
    // Column by column: each column's texts lie one after another.
    for (int c = 0; c < members::kMemberColumns; ++c) {
        members::UserTable::Column& column = t.*kMember[c].field;
        for (size_t i = 0; i < count; ++i) {
            QString& to = column[i + 1];
            if (!written[c])
                take(to, whenNull[c]);
            else if (QString& v = (*order[i]).*written[c]; v.isNull())
                take(to, kEmpty);  // stored as ""
            else
                move(to, v);
        }
    }
    QString facility_from, facility;
    int n = 0;
    for (size_t i = 0; i < count; ++i) {
        ++n;
        take(t.DisplayName[n], ComposeDisplayName(t.FirstName[n], t.MiddleName[n], t.LastName[n]));
        take(t.UserID[n], FormatDigits(t.UserID[n], 8));
        if (facility_from.isNull() || !same(facility_from, t.FacilityCode[n])) {
            facility_from = t.FacilityCode[n];
            facility = FormatDigits(facility_from, 5);
        }
        take(t.FacilityCode[n], facility);
    }
    t.UserTableCount = static_cast<int16_t>(n);
    return true;
}

bool fnc_WriteUser(int16_t mode, int index, const QString& key, bool* master_kept) {
    if (master_kept) *master_kept = false;
    UserTable& t = Users();
    if (index < 1 || index > t.UserTableCount) {
        return Fail(kWriteError, QStringLiteral("no user at index %1").arg(index));
    }
    QSqlDatabase db = MainConnection();
    if (!db.isOpen()) return Fail(kWriteError, NotOpenDescription());
    const bool site = InterOn(Setup(), 8);

    QString where = QStringLiteral(" WHERE UserID = ?");
    QStringList keys{key};
    if (site) {
        where += QStringLiteral(" OR UserID = ?");
        keys << NumberText(key);
    }

    QString error;
    // Only an update that leaves the row without a master who can log in may take the last one,
    // and only when the row holds one now: its own row is locked first, so what it reads of the
    // row stays so, and the masters' rows are locked only for a row that is one.
    const bool demotes = mode != 0 && !members::CanLogInAsMaster(t, index);
    if (!members::BeginMemberWrite(db, members::MemberWrite::KeepsMasters, error))
        return Fail(kWriteError, error);
    auto fail = [&](const QString& description) {
        db.rollback();
        return Fail(kWriteError, description);
    };
    if (demotes && db.driverName() != QLatin1String("QSQLITE")) {
        QSqlQuery own(db);
        own.prepare(QStringLiteral("UPDATE Member SET UserClass = UserClass") + where);
        for (int k = 0; k < keys.size(); ++k) own.bindValue(k, DbText::Bindable(keys[k]));
        if (!own.exec()) return fail(own.lastError().text());
    }
    if (mode != 0) {
        QSqlQuery stored(db);
        stored.prepare(QStringLiteral("SELECT UserClass, ID, Password FROM Member") + where);
        for (int k = 0; k < keys.size(); ++k) stored.bindValue(k, DbText::Bindable(keys[k]));
        if (!stored.exec()) return fail(stored.lastError().text());
        if (!stored.next()) return fail(QString());
        const QString login[] = {stored.value(0).toString(), stored.value(1).toString(),
                                 stored.value(2).toString()};
        if (stored.next()) return fail(QString());
        // The row holds the last master who can log in as Member holds them now (another program
        // copy may have taken the others), the entry would not: the entry keeps the row's class,
        // login ID and password, and the rest is written.
        if (members::CanLogInAsMaster(login[0], login[1], login[2]) && demotes) {
            if (!members::LockMaybeMasters(db, error)) return Fail(kWriteError, error);
            std::vector<members::StoredLoginMaster> masters;
            if (!members::StoredLoginMasters(db, masters, error)) return fail(error);
            if (!members::HasOtherLoginMaster(masters, keys)) {
                t.UserClass[index] = login[0];
                t.ID[index] = login[1];
                t.Password[index] = login[2];
                if (master_kept) *master_kept = true;
            }
        }
    }

    QStringList names;
    for (const members::MemberColumn& c : kMember) names << QLatin1String(c.name);
    QStringList values;
    for (const members::MemberColumn& c : kMember) {
        const QString& v = (t.*c.field)[index];
        values << (c.date ? DbText::NormalizeDate(v) : v);
    }
    if (site) {
        names << QStringLiteral("rsstate") << QStringLiteral("dataflag")
              << QStringLiteral("dbstate") << QStringLiteral("sendyn");
        values << QStringLiteral("1") << QStringLiteral("0") << QStringLiteral("0")
               << QStringLiteral("");
    }

    QSqlQuery q(db);
    if (mode == 0) {
        QStringList marks(names.size(), QStringLiteral("?"));
        q.prepare(QStringLiteral("INSERT INTO Member (") + names.join(QStringLiteral(", ")) +
                  QStringLiteral(") VALUES (") + marks.join(QStringLiteral(", ")) + u')');
    } else {
        q.prepare(QStringLiteral("UPDATE Member SET ") + names.join(QStringLiteral(" = ?, ")) +
                  QStringLiteral(" = ?") + where);
    }
    int slot = 0;
    for (const QString& v : values) q.bindValue(slot++, DbText::Bindable(v));
    if (mode != 0) {
        for (const QString& k : keys) q.bindValue(slot++, DbText::Bindable(k));
    }
    if (!q.exec()) return fail(q.lastError().text());
    if (!db.commit()) return fail(db.lastError().text());
    return true;
}

bool fnc_DeleteUser(int index, bool* master_kept) {
    if (master_kept) *master_kept = false;
    UserTable& t = Users();
    if (index < 1 || index > t.UserTableCount) {
        return Fail(kWriteError, QStringLiteral("no user at index %1").arg(index));
    }
    QSqlDatabase db = MainConnection();
    if (!db.isOpen()) return Fail(kWriteError, NotOpenDescription());
    QString error;
    if (!members::BeginMemberWrite(db, members::MemberWrite::MayRemoveMaster, error))
        return Fail(kWriteError, error);
    auto fail = [&](const QString& description) {
        db.rollback();
        return Fail(kWriteError, description);
    };
    // Checked in the rows as stored: the table in memory may not know what another program copy
    // deleted.
    std::vector<members::StoredLoginMaster> masters;
    if (!members::StoredLoginMasters(db, masters, error)) return fail(error);
    const QStringList ids{t.UserID[index]};
    const bool holds = std::any_of(masters.begin(), masters.end(),
                                   [&ids](const auto& m) { return ids.contains(m.userID); });
    if (holds && !members::HasOtherLoginMaster(masters, ids)) {
        db.rollback();
        LogError(QStringLiteral("fnc_DeleteUser"),
                 QStringLiteral("user ") + t.UserID[index] +
                     QStringLiteral(" not deleted: the last master with a login ID and a "
                                    "password"));
        if (master_kept) *master_kept = true;
        return false;
    }
    QSqlQuery q(db);
    q.prepare(QStringLiteral("DELETE FROM Member WHERE UserID = ?"));
    q.bindValue(0, DbText::Bindable(t.UserID[index]));
    if (!q.exec()) return fail(q.lastError().text());
    if (!db.commit()) return fail(db.lastError().text());

    const int last = t.UserTableCount - 1;
    for (int i = index; i <= last; ++i) {
        for (const members::MemberColumn& c : kMember) (t.*c.field)[i] = (t.*c.field)[i + 1];
        t.DisplayName[i] = t.DisplayName[i + 1];
    }
    --t.UserTableCount;
    return true;
}

QString TableFullText() {
    return QStringLiteral("[ERROR] The user table is full (%1 users)").arg(members::kMaxUsers);
}

int fnc_AddUserEntry() {
    UserTable& t = Users();
    if (t.UserTableCount >= members::kMaxUsers) {
        ShowMessage(TableFullText(), QStringLiteral("ERROR"));
        return 0;
    }
    const int n = t.UserTableCount + 1;
    t.Reserve(n);
    for (const members::MemberColumn& c : kMember) (t.*c.field)[n].clear();
    t.DisplayName[n].clear();
    t.UserTableCount = static_cast<int16_t>(n);
    return n;
}

}  // namespace Mod_Database
