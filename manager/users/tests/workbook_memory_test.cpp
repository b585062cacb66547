// The Excel import when memory runs out: every allocation the workbook sizes (its cells, the
// pieces of its worksheet, the inflated blocks, the rows' texts) fails in turn, on whichever
// thread makes it, and the read either recovers or is refused with a message; the program is
// never ended. This test program replaces operator new, so that it can refuse memory.
#include <gtest/gtest.h>

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <limits>
#include <map>
#include <new>
#include <optional>

#include "testing/xlsx_workbook.h"
#include "users/user_import.h"
#include "users/workbook_reader.h"

namespace {

// Allocations smaller than this are left alone: those the workbook sizes are larger.
constexpr size_t kCounted = 4096;

std::atomic<bool> gArmed{false};
std::atomic<long> gLeft{0};  // counted allocations still granted
std::atomic<bool> gKeepFailing{false};
std::atomic<int> gFailed{0};

void* Allocate(size_t size) {
    if (gArmed.load(std::memory_order_relaxed) && size >= kCounted) {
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

}  // namespace
