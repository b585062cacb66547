#include "users/workbook_reader.h"

#include <QByteArray>
#include <QFile>
#include <new>

#include "config/job_thread.h"
#include "config/regular_file.h"
#include "users/workbook_sheet.h"
#include "users/xls_sheet.h"
#include "users/xlsx_sheet.h"

namespace users {

namespace {

enum class Kind { Unknown, Xls, Xlsx };

Kind Sniff(const QString& path) {
    QFile f(path);
    if (!OpenRegularFile(f, QIODevice::ReadOnly)) return Kind::Unknown;
    const QByteArray head = f.read(8);
    if (head.startsWith("PK\x03\x04")) return Kind::Xlsx;
    if (head == QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8)) return Kind::Xls;
    return Kind::Unknown;
}

// The one thread that opens workbooks while the window runs, for the program's life: the
// memory a read takes and gives back stays with its heap for the next read, where a fresh
// thread's heap had its pages made again (a quarter more processor time for an import).
JobThread& ReadingThread() {
    static JobThread thread;
    return thread;
}

}  // namespace

WorkbookReader::WorkbookReader() = default;
WorkbookReader::~WorkbookReader() = default;

bool WorkbookReader::Open(const QString& path) {
    Close();
    error_.clear();
    try {
        switch (Sniff(path)) {
            case Kind::Xls:
                sheet_ = OpenXlsSheet(path, error_);
                return sheet_ != nullptr;
            case Kind::Xlsx:
                sheet_ = OpenXlsxSheet(path, error_);
                return sheet_ != nullptr;
            case Kind::Unknown:
                break;
        }
    } catch (const std::bad_alloc&) {
        // What a workbook needs is bounded, but the bounds may exceed what is free.
        sheet_.reset();
        error_ = QStringLiteral("not enough memory to read the workbook");
        return false;
    }
    error_ = QFile::exists(path) ? QStringLiteral("not an Excel workbook")
                                 : QStringLiteral("the file does not exist");
    return false;
}

bool WorkbookReader::OpenWhileWindowRuns(const QString& path) {
    bool opened = false;
    ReadingThread().Run([this, &path, &opened] { opened = Open(path); });
    return opened;
}

void WorkbookReader::Close() {
    sheet_.reset();
}

bool WorkbookReader::IsOpen() const {
    return sheet_ != nullptr;
}

QString WorkbookReader::Error() const {
    return error_;
}

int WorkbookReader::LastRow() const {
    return sheet_ ? sheet_->LastRow() : 0;
}

std::optional<QString> WorkbookReader::Cell(int row, int column) const {
    return sheet_ ? sheet_->Cell(row, column) : std::optional<QString>(QString());
}

bool WorkbookReader::SameCell(int row, int other_row, int column) const {
    return sheet_ && sheet_->SameCell(row, other_row, column);
}

}  // namespace users
