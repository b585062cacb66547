#include "users/user_import.h"

#include <QHash>
#include <algorithm>
#include <atomic>
#include <iterator>
#include <new>
#include <optional>
#include <thread>
#include <tuple>

#include "data/login_masters.h"
#include "data/mod_cardfunction.h"
#include "data/mod_database.h"
#include "data/user_password.h"
#include "data/user_table.h"
#include "data/user_table_db.h"
#include "platform/thread_start.h"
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

// The workbook's column headings, for a refusal that names its column.
const char* const kColumnNames[kColumns] = {
    "UserID",        "First Name", "Middle Name", "Last Name",  "Card Type",
    "Facility Code", "Card ID",    "Company ID",  "Department", "Position",
    "User Class",    "Login ID",   "Password",    "TimeZone 1", "TimeZone 2"};

QString ColumnText(int column) {
    return QStringLiteral("column %1 (%2)")
        .arg(column)
        .arg(QLatin1String(kColumnNames[column - 1]));
}

// What an edit and save in the user editor would keep whole; why a value would not be, or empty.
QString TooLong(const ImportedUser& u, const QString& card_cell) {
    using namespace members::FieldLength;
    const std::tuple<int, const QString*, int> limits[] = {{2, &u.FirstName, kName},
                                                           {3, &u.MiddleName, kName},
                                                           {4, &u.LastName, kName},
                                                           {12, &u.ID, kLoginID},
                                                           {13, &u.plainPassword, kPassword},
                                                           {7, &card_cell, kCardID},
                                                           {6, &u.FacilityCode, kFacilityCode},
                                                           {8, &u.CompanyID, kCompanyID},
                                                           {9, &u.Department, kText},
                                                           {10, &u.Position, kText}};
    for (const auto& [column, text, most] : limits)
        if (text->size() > most)
            return ColumnText(column) + QStringLiteral(" is longer than %1 characters").arg(most);
    return {};
}

// The card as the user transfer will encode it, refused where the terminal would get another;
// why, or empty.
QString CardRefusal(const ImportedUser& u, const QString& card_cell, const QString& id_cell) {
    bool ok = false;
    const int type = u.CardType.toInt(&ok);
    if (!ok) return ColumnText(5) + QStringLiteral(" is not a number");
    const auto refusal = Mod_CardFunction::CardRangeRefusal(
        static_cast<int16_t>(type), u.CardID.toStdString(), u.FacilityCode.toStdString());
    if (!refusal) return {};
    const auto type_name =
        type >= 0 && static_cast<size_t>(type) < Mod_CardFunction::kCardTypeNames.size()
            ? Mod_CardFunction::kCardTypeNames[static_cast<size_t>(type)]
            : std::string_view("?");
    QString caption, value;
    switch (refusal->field) {
        case Mod_CardFunction::CardField::CardType:
            return ColumnText(5) + QStringLiteral(" is not a card type from 0 to 10");
        case Mod_CardFunction::CardField::CardID:
            caption = card_cell.isEmpty() ? ColumnText(1) + QStringLiteral(" as the card ID")
                                          : ColumnText(7);
            value = card_cell.isEmpty() ? id_cell : card_cell;
            break;
        case Mod_CardFunction::CardField::FacilityCode:
            caption = ColumnText(6);
            value = u.FacilityCode;
            break;
    }
    return QString::fromStdString(Mod_CardFunction::RefusalText(*refusal, caption.toStdString(),
                                                                value.toStdString(), type_name));
}

}  // namespace

bool ConvertRow(const QStringList& cells, ImportedUser& u, QString* why) {
    static const QString kNone;
    const auto cell = [&](int column) -> const QString& {
        return column <= cells.size() ? cells[column - 1] : kNone;
    };
    const QString id = cell(1).trimmed();
    const qint64 number = UserNumber(id);
    const auto refuse = [why](const QString& reason) {
        if (why) *why = reason;
        return false;
    };
    if (number == 0)
        return refuse(ColumnText(1) + QStringLiteral(" is not a whole number from 1 to 99999999"));
    u.UserID = Mod_Database::PaddedNumber(number, 8);
    u.FirstName = cell(2).trimmed();
    u.MiddleName = cell(3).trimmed();
    u.LastName = cell(4).trimmed();
    u.CardType = Or(cell(5), QStringLiteral("0"));
    u.FacilityCode = Or(cell(6), QStringLiteral("0"));
    u.CardID = cell(7).isEmpty() ? Mod_Database::PaddedNumber(number, 10)
                                 : Mod_Database::FormatDigits(cell(7).trimmed(), 10);
    u.CompanyID = Or(cell(8), QStringLiteral("None"));
    u.Department = Or(cell(9), QStringLiteral("None"));
    u.Position = Or(cell(10), QStringLiteral("None"));
    u.UserClass = cell(11) == QLatin1String("1") ? QStringLiteral("128") : QStringLiteral("0");
    u.ID = cell(12).isEmpty() ? QString::number(number) : cell(12).trimmed();
    // A blank cell gives no password rather than one anybody could guess from the user ID.
    u.plainPassword = cell(13).trimmed();
    u.Password.clear();
    u.TimeZoneNo1 = Or(cell(14), QStringLiteral("0"));
    u.TimeZoneNo2 = Or(cell(15), QStringLiteral("0"));
    if (const QString too_long = TooLong(u, cell(7).trimmed()); !too_long.isEmpty())
        return refuse(too_long);
    const QString card = CardRefusal(u, cell(7).trimmed(), id);
    return card.isEmpty() || refuse(card);
}

bool RemovesTheLastLoginMaster(const ImportedUsers& users, bool table_has_login_master) {
    return table_has_login_master &&
           std::none_of(users.begin(), users.end(), [](const ImportedUser& u) {
               return IsMaster(u) && members::HasLoginID(u.ID) && !u.plainPassword.isEmpty();
           });
}

int PasswordsToHash(const ImportedUsers& users) {
    return static_cast<int>(std::count_if(users.begin(), users.end(), [](const ImportedUser& u) {
        return !u.plainPassword.isEmpty();
    }));
}

namespace {

// Longer than any column takes, trimmed or not: a row holding such a cell is refused before its
// texts are copied, so that one long shared text cannot be copied into every row.
constexpr qsizetype kLongestCell = 4096;

// What a row of the sheet turned out to be, each read on its own.
enum class RowKind : uint8_t { User, End, Fails };

// Row `row`'s cells read and converted into `user`. A cell equal to the one above in `above`
// (row `above_row`, read before) shares its text: a column's texts mostly repeat, and a cell
// the sheet knows to be the same is not made into a text at all.
RowKind ReadRow(const WorkbookReader& reader, int row, QStringList& cells, const QStringList& above,
                int above_row, ImportedUser& user, QString& why) {
    cells.clear();
    bool error = false;     // an error value
    bool too_long = false;  // a cell no column takes
    for (int column = 1; column <= kColumns; ++column) {
        if (const qsizetype at = column - 1;
            at < above.size() && !above[at].isEmpty() && reader.SameCell(row, above_row, column)) {
            cells.append(above[at]);
            continue;  // a text, so neither an error nor an end mark
        }
        std::optional<QString> text = reader.Cell(row, column);
        if (text && text->size() > kLongestCell) {
            if (!error && !too_long)
                why = ColumnText(column) +
                      QStringLiteral(" is longer than %1 characters").arg(kLongestCell);
            too_long = true;
            *text = QStringLiteral("...");  // not kept, yet no empty cell for the end mark
        }
        if (!text && !error && !too_long)
            why = ColumnText(column) + QStringLiteral(" holds an error value");
        error = error || !text;
        const qsizetype at = column - 1;
        if (text && !text->isEmpty() && at < above.size() && above[at] == *text)
            cells.append(above[at]);
        else
            cells.append(text ? std::move(*text) : QString());
        // An error value in column 1 or 2 is no end mark: the row fails.
        if (column == 2 && !error && (cells[0].isEmpty() || cells[1].isEmpty()))
            return RowKind::End;
    }
    if (error || too_long) {
        cells.clear();
        return RowKind::Fails;
    }
    user.row = row;
    if (ConvertRow(cells, user, &why)) return RowKind::User;
    user = {};  // a refused row keeps none of its texts
    return RowKind::Fails;
}

// Rows handed to a thread at a time, and the most threads that read rows: beyond four, their
// page faults and hand-overs cost more processor time than they save in wall time.
constexpr int kRowsPerTake = 512;
constexpr unsigned kMaxReadThreads = 4;

}  // namespace

WorkbookUsers ReadWorkbookUsers(const WorkbookReader& reader,
                                const std::function<void(int row)>& row_read) {
    WorkbookUsers out;
    out.lastRow = reader.LastRow();
    const int most = std::clamp(out.lastRow - kFirstUserRow + 1, 0, kMaxWorkbookRows);
    // Every row is read and converted on its own, on every core, into its place; the rows are
    // then taken in order down to the end mark or the first that fails, as if read one by one.
    // A row beyond that is converted for nothing, which costs less than the wait.
    out.users.resize(static_cast<size_t>(most));
    std::vector<RowKind> kinds(static_cast<size_t>(most), RowKind::End);
    std::vector<QString> whys(static_cast<size_t>(most));
    std::atomic<int> next{0};
    // A cell's text is as long as the workbook makes it: memory that runs out on a reading
    // thread ends the read, and the caller is told on its own thread.
    std::atomic<bool> out_of_memory{false};
    const auto work = [&]() noexcept {
        try {
            QStringList cells, above;
            cells.reserve(kColumns);
            above.reserve(kColumns);
            int above_row = 0;
            for (int first = next.fetch_add(kRowsPerTake); first < most && !out_of_memory;
                 first = next.fetch_add(kRowsPerTake)) {
                for (int i = first; i < std::min(most, first + kRowsPerTake); ++i) {
                    const auto at = static_cast<size_t>(i);
                    kinds[at] = ReadRow(reader, kFirstUserRow + i, cells, above, above_row,
                                        out.users[at], whys[at]);
                    cells.swap(above);
                    above_row = kFirstUserRow + i;
                    // The rest of the sheet counts for nothing beyond an end mark or a row
                    // that fails.
                    if (kinds[at] != RowKind::User) return;
                }
            }
        } catch (const std::bad_alloc&) {
            out_of_memory = true;
        }
    };
    const unsigned threads = std::clamp<unsigned>(
        std::thread::hardware_concurrency(), 1,
        std::min(kMaxReadThreads, static_cast<unsigned>(most / kRowsPerTake + 1)));
    std::vector<std::thread> pool;
    pool.reserve(threads);
    for (unsigned t = 1; t < threads; ++t) {
        // Without it, fewer threads read the rows.
        std::thread thread;
        if (platform::StartThread(thread, work, platform::kCallerCopes))
            pool.push_back(std::move(thread));
    }
    work();
    for (std::thread& t : pool) t.join();
    if (out_of_memory) throw std::bad_alloc();

    QHash<QString, int> seen;
    seen.reserve(most);
    size_t taken = 0;
    for (; taken < static_cast<size_t>(most); ++taken) {
        if (kinds[taken] == RowKind::End) break;
        const ImportedUser& user = out.users[taken];
        const int row = kFirstUserRow + static_cast<int>(taken);
        if (kinds[taken] == RowKind::Fails || seen.contains(user.UserID)) {
            out.failedRow = row;
            out.failedWhy = kinds[taken] == RowKind::Fails
                                ? whys[taken]
                                : ColumnText(1) + QStringLiteral(" %1 repeats row %2")
                                                      .arg(user.UserID)
                                                      .arg(seen.value(user.UserID));
            break;
        }
        seen.insert(user.UserID, row);
        if (row_read) row_read(user.row);
    }
    out.users.resize(taken);
    return out;
}

bool HashPasswords(ImportedUsers& users, std::atomic<int>* hashed, const std::atomic<bool>* stop) {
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
    pool.reserve(threads);
    for (unsigned t = 1; t < threads; ++t) {
        // Without it, fewer threads hash.
        std::thread thread;
        if (platform::StartThread(thread, work, platform::kCallerCopes))
            pool.push_back(std::move(thread));
    }
    work();
    for (std::thread& t : pool) t.join();
    return !failed;
}

bool ReplaceMembers(const ImportedUsers& users, int& failed_row, QString& error,
                    Mod_Database::MasterRefusal* refused) {
    size_t failed = 0;
    const bool done = Mod_Database::ReplaceAllMembers(
        users.size(), [&](size_t i) -> const Mod_Database::NewMember& { return users[i]; }, failed,
        error, refused);
    failed_row = !done && failed < users.size() ? users[failed].row : 0;
    return done;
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
