// The Excel import when memory runs out: every allocation the workbook sizes (its cells, the
// pieces of its worksheet, the inflated blocks, the rows' texts) fails in turn, on whichever
// thread makes it, and the read either recovers or is refused with a message; the program is
// never ended. So does every allocation of the parts' XML readers, however small. This test
// program replaces operator new, so that it can refuse memory.
#include <gtest/gtest.h>

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <limits>
#include <map>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "testing/xlsx_workbook.h"
#include "users/user_import.h"
#include "users/workbook_reader.h"
#include "users/xlsx_markup.h"
#include "users/xlsx_shared_strings.h"
#include "users/xlsx_worksheet.h"

namespace {

// Allocations smaller than this are left alone: those the workbook sizes are larger.
constexpr size_t kCounted = 4096;

std::atomic<bool> gArmed{false};
std::atomic<size_t> gSmallest{kCounted};  // counted
std::atomic<long> gLeft{0};               // counted allocations still granted
std::atomic<bool> gKeepFailing{false};
std::atomic<int> gFailed{0};

void* Allocate(size_t size) {
    if (gArmed.load(std::memory_order_relaxed) &&
        size >= gSmallest.load(std::memory_order_relaxed)) {
        const long left = gLeft.fetch_sub(1);
        if (left <= 0 && (left == 0 || gKeepFailing)) {
            ++gFailed;
            return nullptr;
        }
    }
    return std::malloc(size == 0 ? 1 : size);
}

}  // namespace

void* operator new(size_t size) {
    if (void* p = Allocate(size)) return p;
    throw std::bad_alloc();
}
void* operator new[](size_t size) {
    return ::operator new(size);
}
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    return Allocate(size);
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
    return Allocate(size);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}

namespace {

constexpr int kLastRow = 3000;

// Enough rows for the worksheet to be read in several pieces.
std::map<int, QStringList> Users() {
    std::map<int, QStringList> rows{{1, {QStringLiteral("Users")}},
                                    {3, {QStringLiteral("UserID")}}};
    for (int r = users::kFirstUserRow; r <= kLastRow; ++r)
        rows[r] = {QString::number(r),        QStringLiteral("First%1").arg(r),
                   QStringLiteral("M"),       QStringLiteral("Last%1").arg(r),
                   QStringLiteral("1"),  // card type 1 carries cards beyond 16 bits
                   QStringLiteral("12"),      QString::number(1000000 + r),
                   QStringLiteral("Company"), QStringLiteral("Department %1").arg(r % 17),
                   QStringLiteral("Position")};
    return rows;
}

struct Outcome {
    bool opened = false;
    QString error;
    bool readThrew = false;
    std::optional<users::WorkbookUsers> read;
    int failed = 0;  // allocations refused
};

// Opens and reads the workbook with the counted allocations after the first `granted` refused:
// only that one, or every later one too.
Outcome ImportWith(const QString& path, long granted, bool keep_failing) {
    Outcome out;
    users::WorkbookReader reader;
    gFailed = 0;
    gLeft = granted;
    gKeepFailing = keep_failing;
    gArmed = true;
    out.opened = reader.Open(path);
    if (out.opened) {
        try {
            out.read = users::ReadWorkbookUsers(reader, {});
        } catch (const std::bad_alloc&) {
            out.readThrew = true;
        }
    }
    gArmed = false;
    out.failed = gFailed;
    out.error = reader.Error();
    return out;
}

TEST(WorkbookMemory, EveryAllocationThatFailsRecoversOrRefusesTheWorkbook) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("users.xlsx"));
    ASSERT_TRUE(managertest::WriteXlsx(path, Users()));
    const Outcome clean = ImportWith(path, std::numeric_limits<long>::max(), false);
    ASSERT_TRUE(clean.opened) << clean.error.toStdString();
    ASSERT_TRUE(clean.read);
    ASSERT_EQ(clean.read->failedRow, 0) << clean.read->failedWhy.toStdString();
    ASSERT_EQ(clean.read->users.size(), static_cast<size_t>(kLastRow - users::kFirstUserRow + 1));

    for (const bool keep_failing : {false, true}) {
        SCOPED_TRACE(keep_failing ? "memory stays short" : "one allocation fails");
        long granted = 0;
        int refused = 0;
        for (; granted < 5000; ++granted) {
            SCOPED_TRACE(granted);
            const Outcome o = ImportWith(path, granted, keep_failing);
            if (o.failed == 0) {  // every allocation granted: the read is done
                EXPECT_TRUE(o.opened);
                break;
            }
            if (!o.opened) {
                ++refused;
                EXPECT_EQ(o.error, QStringLiteral("not enough memory to read the workbook"));
            } else if (!o.readThrew) {
                // Recovered: the rows read are those of the clean read.
                ASSERT_TRUE(o.read);
                EXPECT_EQ(o.read->failedRow, 0);
                ASSERT_EQ(o.read->users.size(), clean.read->users.size());
                EXPECT_EQ(o.read->users.back().FirstName, clean.read->users.back().FirstName);
                EXPECT_EQ(o.read->users.back().Department, clean.read->users.back().Department);
            }
        }
        EXPECT_LT(granted, 5000);
        // The sweep reached the worksheet's own allocations, not only the first ones.
        EXPECT_GT(granted, 10);
        EXPECT_GT(refused, 0);
    }
}

// What a part's reader made of it, or "damaged"; nullopt when it threw std::bad_alloc.
using PartReading = std::optional<std::vector<std::string>>;
using PartReader = bool (*)(const std::string& part, std::vector<std::string>& made);

// Reads with every allocation after the first `granted` refused; `failed` counts them.
PartReading ReadWith(PartReader read, const std::string& part, long granted, int& failed) {
    std::vector<std::string> made;
    made.reserve(64);
    bool parsed = false;
    gFailed = 0;
    gLeft = granted;
    gKeepFailing = true;
    gSmallest = 1;
    gArmed = true;
    bool threw = false;
    try {
        parsed = read(part, made);
    } catch (const std::bad_alloc&) {
        threw = true;
    }
    gArmed = false;
    gSmallest = kCounted;
    failed = gFailed;
    if (threw) return std::nullopt;
    if (!parsed) return std::vector<std::string>{"damaged"};
    return made;
}

QByteArrayView View(const std::string& part) {
    return QByteArrayView(part.data(), static_cast<qsizetype>(part.size()));
}

bool ReadSmallPart(const std::string& part, std::vector<std::string>& made) {
    return users::ReadXlsxPart(View(part), [&](std::span<const std::string> path, const char**) {
        made.push_back(path.back());
    });
}

bool ReadSharedStrings(const std::string& part, std::vector<std::string>& made) {
    QStringList texts;
    if (!users::ParseXlsxSharedStrings(View(part), texts)) return false;
    for (const QString& t : texts) made.push_back(t.toStdString());
    return true;
}

bool ReadWorksheet(const std::string& part, std::vector<std::string>& made) {
    size_t at = 0;
    users::XlsxRows rows;
    QString error;
    const auto read = [&](char* to, qint64 size) {
        const size_t n = std::min(part.size() - at, static_cast<size_t>(size));
        part.copy(to, n, at);
        at += n;
        return static_cast<qint64>(n);
    };
    if (!users::ParseXlsxWorksheet(read, rows, error)) return false;
    made.push_back(rows.bytes);
    made.push_back(std::to_string(rows.rows.size()));
    return true;
}

// Empty elements, the root among them: expat calls an empty element's end handler even once a
// failed start handler has stopped the parse.
TEST(WorkbookMemory, ThePartReadersThrowOrReadAlikeWhateverAllocationFails) {
    const std::string ns = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"";
    const struct {
        const char* name;
        PartReader read;
        std::string part;
    } cases[] = {
        {"a small part", ReadSmallPart,
         "<workbook " + ns +
             " xmlns:r=\"urn:r\"><sheets><sheet name=\"Users\" r:id=\"rId1\"/><sheet/></sheets>"
             "<calcPr/></workbook>"},
        {"an empty small part", ReadSmallPart, "<workbook " + ns + "/>"},
        {"shared strings", ReadSharedStrings,
         "<sst " + ns + "><si><t>a</t></si><si/><si><r><t>b</t></r><r/></si></sst>"},
        {"no shared strings", ReadSharedStrings, "<sst " + ns + "/>"},
        {"a worksheet", ReadWorksheet,
         "<worksheet " + ns +
             "><sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>x</t></is></c>"
             "<c r=\"B1\"><v>2</v></c><c/></row><row/></sheetData><mergeCells/></worksheet>"},
        {"an empty worksheet", ReadWorksheet, "<worksheet " + ns + "/>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int failed = 0;
        const PartReading clean =
            ReadWith(c.read, c.part, std::numeric_limits<long>::max(), failed);
        ASSERT_TRUE(clean);
        ASSERT_NE(*clean, std::vector<std::string>{"damaged"});
        long granted = 0;
        for (; granted < 1000; ++granted) {
            const PartReading o = ReadWith(c.read, c.part, granted, failed);
            if (failed == 0) break;
            if (o) {
                EXPECT_EQ(*o, *clean) << granted;
            }
        }
        EXPECT_LT(granted, 1000);
        EXPECT_GT(granted, 1);
    }
}

}  // namespace
