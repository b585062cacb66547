#include "users/user_import.h"

#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <algorithm>
#include <atomic>
#include <iterator>
#include <memory>
#include <thread>

#include "config/setup_config.h"
#include "data/mod_cardfunction.h"
#include "data/mod_database.h"
#include "data/row_writer.h"
#include "data/user_password.h"
#include "data/user_table.h"
#include "data/user_table_db.h"
#include "users/workbook_reader.h"

namespace users {

namespace {

constexpr int kColumns = 15;
constexpr qint64 kMaxUserNumber = 99999999;
// Each hash takes tens of megabytes; more threads than this gain nothing but memory.
constexpr unsigned kMaxHashThreads = 16;

// A user number as the editor accepts it: digits only, 1 to 99999999.
qint64 UserNumber(const QString& text) {
    if (text.isEmpty() || text.size() > 16) return 0;
    for (const QChar c : text)
        if (c < u'0' || c > u'9') return 0;
    const qint64 n = text.toLongLong();
    return n >= 1 && n <= kMaxUserNumber ? n : 0;
}

QString Or(const QString& cell, const QString& when_empty) {
    return cell.isEmpty() ? when_empty : cell.trimmed();
}

bool IsMaster(const ImportedUser& u) {
    return u.UserClass == QLatin1String("128");
}

// What an edit and save in the user editor would keep whole.
bool FitsTheEditor(const ImportedUser& u, const QString& card_cell) {
    using namespace users::FieldLength;
    const std::pair<const QString*, int> limits[] = {{&u.FirstName, kName},
                                                     {&u.MiddleName, kName},
                                                     {&u.LastName, kName},
                                                     {&u.ID, kLoginID},
                                                     {&u.plainPassword, kPassword},
                                                     {&card_cell, kCardID},
                                                     {&u.FacilityCode, kFacilityCode},
                                                     {&u.CompanyID, kCompanyID},
                                                     {&u.Department, kText},
                                                     {&u.Position, kText}};
    return std::all_of(std::begin(limits), std::end(limits),
                       [](const auto& l) { return l.first->size() <= l.second; });
}

// The card as the user transfer will encode it, refused where the terminal would get another.
bool CardFitsItsType(const ImportedUser& u) {
    bool ok = false;
    const int type = u.CardType.toInt(&ok);
    return ok && Mod_CardFunction::IsCardInRange(static_cast<int16_t>(type), u.CardID.toStdString(),
                                                 u.FacilityCode.toStdString());
}

}  // namespace

bool ConvertRow(const QStringList& cells, ImportedUser& u) {
    const auto cell = [&](int column) {
        return column <= cells.size() ? cells[column - 1] : QString();
    };
    const QString id = cell(1).trimmed();
    const qint64 number = UserNumber(id);
    if (number == 0) return false;
    u.UserID = Mod_Database::FormatDigits(QString::number(number), 8);
    u.FirstName = cell(2).trimmed();
    u.MiddleName = cell(3).trimmed();
    u.LastName = cell(4).trimmed();
    u.CardType = Or(cell(5), QStringLiteral("0"));
    u.FacilityCode = Or(cell(6), QStringLiteral("0"));
    u.CardID = cell(7).isEmpty() ? Mod_Database::FormatDigits(QString::number(number), 10)
                                 : Mod_Database::FormatDigits(cell(7).trimmed(), 10);
    u.CompanyID = Or(cell(8), QStringLiteral("None"));
    u.Department = Or(cell(9), QStringLiteral("None"));
    u.Position = Or(cell(10), QStringLiteral("None"));
    u.UserClass = cell(11) == QLatin1String("1") ? QStringLiteral("128") : QStringLiteral("0");
    u.ID = Or(cell(12), QString::number(number));
    // A blank cell gives no password rather than one anybody could guess from the user ID.
    u.plainPassword = cell(13).trimmed();
    u.Password.clear();
    u.TimeZoneNo1 = Or(cell(14), QStringLiteral("0"));
    u.TimeZoneNo2 = Or(cell(15), QStringLiteral("0"));
    return FitsTheEditor(u, cell(7).trimmed()) && CardFitsItsType(u);
}

bool LeavesAMasterWhoCanLogIn(const std::vector<ImportedUser>& users) {
    bool any_master = false;
    for (const ImportedUser& u : users) {
        if (!IsMaster(u)) continue;
        if (!u.ID.isEmpty() && !u.plainPassword.isEmpty()) return true;
        any_master = true;
    }
    return !any_master;
}

int PasswordsToHash(const std::vector<ImportedUser>& users) {
    return static_cast<int>(std::count_if(users.begin(), users.end(), [](const ImportedUser& u) {
        return !u.plainPassword.isEmpty();
    }));
}

WorkbookUsers ReadWorkbookUsers(const WorkbookReader& reader,
                                const std::function<void(int row)>& row_read) {
    WorkbookUsers out;
    out.lastRow = reader.LastRow();
    // Room for every row at once: growing moves every user read so far.
    const int most = std::clamp(out.lastRow - kFirstUserRow + 1, 0, kMaxWorkbookRows);
    QSet<QString> seen;
    seen.reserve(most);
    out.users.reserve(static_cast<size_t>(most));
    QStringList cells;
    for (int row = kFirstUserRow; row <= out.lastRow; ++row) {
        cells.clear();
        bool error = false;
        for (int column = 1; column <= kColumns; ++column) {
            const std::optional<QString> text = reader.Cell(row, column);
            error = error || !text;
            cells << text.value_or(QString());
            // An error value in column 1 or 2 is no end mark: the row fails.
            if (column == 2 && !error && (cells[0].isEmpty() || cells[1].isEmpty())) break;
        }
        if (cells.size() < kColumns) break;
        if (error) {
            out.failedRow = row;
            return out;
        }
        // Converted in its place in the list, not moved there from a copy.
        ImportedUser& user = out.users.emplace_back();
        user.row = row;
        if (!ConvertRow(cells, user) || seen.contains(user.UserID)) {
            out.users.pop_back();
            out.failedRow = row;
            return out;
        }
        seen.insert(user.UserID);
        if (row_read) row_read(row);
    }
    return out;
}

bool HashPasswords(std::vector<ImportedUser>& users, std::atomic<int>* hashed,
                   const std::atomic<bool>* stop) {
    std::vector<ImportedUser*> pending;
    for (ImportedUser& u : users) {
        if (u.plainPassword.isEmpty())
            u.Password = UserPassword::kNoPassword;
        else
            pending.push_back(&u);
    }
    if (pending.empty()) return true;
    const unsigned threads = std::clamp<unsigned>(
        std::thread::hardware_concurrency(), 1, std::min<size_t>(kMaxHashThreads, pending.size()));
    std::atomic<size_t> next{0};
    std::atomic<bool> failed{false};
    const auto work = [&] {
        for (size_t i = next++; i < pending.size() && !failed; i = next++) {
            if (stop && *stop) {
                failed = true;
                break;
            }
            pending[i]->Password = UserPassword::Hash(pending[i]->plainPassword);
            if (pending[i]->Password.isEmpty()) failed = true;
            if (hashed) ++*hashed;
        }
    };
    std::vector<std::thread> pool;
    for (unsigned t = 1; t < threads; ++t) pool.emplace_back(work);
    work();
    for (std::thread& t : pool) t.join();
    return !failed;
}

bool ReplaceMembers(const std::vector<ImportedUser>& users, int& failed_row, QString& error) {
    failed_row = 0;
    QSqlDatabase db = Mod_Database::MainConnection();
    if (!db.isOpen()) {
        error = Mod_Database::NotOpenDescription();
        return false;
    }
    if (!db.transaction()) {
        error = db.lastError().text();
        return false;
    }
    const auto fail = [&](const QString& description, int row) {
        error = description;
        failed_row = row;
        db.rollback();
        return false;
    };
    QSqlQuery q(db);
    if (!q.exec(Mod_Database::DeleteAllStatement(Setup().DatabaseType, QStringLiteral("Member"))))
        return fail(q.lastError().text(), 0);
    const std::unique_ptr<RowWriter> insert = PrepareRows(
        db,
        QStringLiteral(
            "INSERT INTO Member (CompanyID, FirstName, MiddleName, LastName, Department, UserID, "
            "CardID, CardType, FacilityCode, Position, ID, Password, UserClass, TimeZoneNo1, "
            "TimeZoneNo2) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
        error);
    if (!insert) return fail(error, 0);
    for (const ImportedUser& u : users) {
        const QString* const values[] = {
            &u.CompanyID, &u.FirstName, &u.MiddleName, &u.LastName,     &u.Department,
            &u.UserID,    &u.CardID,    &u.CardType,   &u.FacilityCode, &u.Position,
            &u.ID,        &u.Password,  &u.UserClass,  &u.TimeZoneNo1,  &u.TimeZoneNo2};
        if (!insert->Run(values)) return fail(insert->Error(), u.row);
    }
    if (!db.commit()) {
        error = db.lastError().text();
        db.rollback();
        return false;
    }
    return true;
}

QString EnrollLine(const ImportedUser& u) {
    // Made in one piece: the import lists many thousand of these.
    const QString number = QString::number(u.row - kFirstUserRow + 1).rightJustified(4, u'0');
    QString line;
    line.reserve(48 + u.FirstName.size() + u.MiddleName.size() + u.LastName.size());
    line += QLatin1String("[Enroll OK] ");
    line += number;
    line += QLatin1String("  UserID: ");
    line += u.UserID;
    line += QLatin1String("  NAME: ");
    line += u.FirstName;
    if (!u.MiddleName.isEmpty()) {
        line += u' ';
        line += u.MiddleName;
    }
    if (!u.LastName.isEmpty()) {
        line += u' ';
        line += u.LastName;
    }
    return line;
}

}  // namespace users
