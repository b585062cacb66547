/*
 * Picks the boolean and error cells of a workbook's first listed sheet out of the raw bytes of an
 * .xls file. The work runs in two layers: Compound rebuilds the workbook stream from its scattered
 * sectors, then XlsBoolErrCells walks the BIFF records of that stream. Load has to succeed before
 * Workbook is called, since it fills the tables, the mini stream and the start and size that
 * Workbook follows. Damage detected on the way gives an empty optional, not a partial map.
 */
#include "users/xls_boolerr.h"

#include <QString>
#include <set>
#include <vector>

namespace users {

namespace {

// Both marks sit at the top of the range, so a single test for less than kEndOfChain rejects the
// two together.
constexpr uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr uint32_t kFreeSector = 0xFFFFFFFF;
constexpr uint16_t kBof = 0x0809, kEof = 0x000A, kBoundSheet = 0x0085, kBoolErr = 0x0205;

// Little-endian. The casts to uint8_t keep a byte such as 0xFE from being sign-extended, and the
// caller must have checked that at + 2 is within the array.
uint16_t U16(const QByteArray& b, qsizetype at) {
    return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1])
                                                                   << 8);
}

uint32_t U32(const QByteArray& b, qsizetype at) {
    return static_cast<uint32_t>(U16(b, at)) | static_cast<uint32_t>(U16(b, at + 2)) << 16;
}

// The compound file's sectors and allocation tables. Every index read from the file is
// checked against the file's size: a damaged file yields nothing, never a read out of bounds.
class Compound {
  public:
    explicit Compound(const QByteArray& file) : file_(file) {}

    bool Load() {
        // 512 bytes cover the fixed header reads below: the last of the 109 entries starts at 0x4C
        // + 108 * 4 = 508 and ends at 512.
        if (file_.size() < 512 || !file_.startsWith("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"))
            return false;
        const uint16_t shift = U16(file_, 0x1E);
        if (shift != 9 && shift != 12) return false;
        sector_ = qsizetype{1} << shift;
        if (U16(file_, 0x20) != 6) return false;  // 64-byte mini sectors, the only size
        mini_sector_ = 64;
        cutoff_ = U32(file_, 0x38);
        // The allocation table's sectors: 109 in the header, the rest in a chain of DIFAT sectors.
        std::vector<uint32_t> fat_sectors;
        const uint32_t fat_count = U32(file_, 0x2C);
        for (int i = 0; i < 109 && fat_sectors.size() < fat_count; ++i)
            fat_sectors.push_back(U32(file_, 0x4C + i * 4));
        uint32_t difat = U32(file_, 0x44);
        std::set<uint32_t> seen;
        while (fat_sectors.size() < fat_count && difat < kEndOfChain) {
            if (!seen.insert(difat).second || !SectorValid(difat)) return false;
            const qsizetype at = Offset(difat);
            // The last four bytes of a DIFAT sector link to the next one, so a 512-byte sector
            // gives 127 entries, not 128.
            for (qsizetype i = 0; i + 4 < sector_ && fat_sectors.size() < fat_count; i += 4)
                fat_sectors.push_back(U32(file_, at + i));
            difat = U32(file_, at + sector_ - 4);
        }
        for (uint32_t s : fat_sectors) {
            if (!SectorValid(s)) return false;
            for (qsizetype i = 0; i < sector_; i += 4) fat_.push_back(U32(file_, Offset(s) + i));
        }
        QByteArray directory;
        if (!Chain(U32(file_, 0x30), fat_, directory, sector_)) return false;
        QByteArray mini_fat_bytes;
        if (U32(file_, 0x3C) < kEndOfChain &&
            !Chain(U32(file_, 0x3C), fat_, mini_fat_bytes, sector_))
            return false;
        for (qsizetype i = 0; i + 4 <= mini_fat_bytes.size(); i += 4)
            mini_fat_.push_back(U32(mini_fat_bytes, i));
        if (directory.size() < 128) return false;
        // Entry 0 is the root; its chain is the mini stream.
        if (U32(directory, 0x74) < kEndOfChain &&
            !Chain(U32(directory, 0x74), fat_, mini_, sector_))
            return false;
        for (qsizetype e = 0; e + 128 <= directory.size(); e += 128) {
            const uint16_t name_bytes = U16(directory, e + 0x40);
            if (directory[e + 0x42] != 2 || name_bytes < 2 || name_bytes > 64) continue;
            QString name;
            // name_bytes counts the closing null: "Workbook" comes as 18, and the loop stops after
            // 8 characters.
            for (qsizetype i = 0; i + 2 < name_bytes; i += 2) name += QChar(U16(directory, e + i));
            if (name.compare(QLatin1String("Workbook"), Qt::CaseInsensitive) != 0 &&
                name.compare(QLatin1String("Book"), Qt::CaseInsensitive) != 0)
                continue;
            workbook_start_ = U32(directory, e + 0x74);
            workbook_size_ = U32(directory, e + 0x78);
            return true;
        }
        return false;
    }

    bool Workbook(QByteArray& out) const {
        // A stream shorter than the cutoff lies in the mini stream, and its start is then an index
        // into mini_fat_, not fat_.
        const bool mini = workbook_size_ < cutoff_;
        if (mini ? !MiniChain(workbook_start_, out) : !Chain(workbook_start_, fat_, out, sector_))
            return false;
        // Chains yield whole sectors: 5000 bytes in 512-byte sectors arrive as 5120 and are cut
        // back, while a chain shorter than the stated size is refused.
        if (out.size() < static_cast<qsizetype>(workbook_size_)) return false;
        out.truncate(workbook_size_);
        return true;
    }

  private:
    bool SectorValid(uint32_t s) const {
        return s < kEndOfChain && Offset(s) + sector_ <= file_.size();
    }
    // The header takes the place of one sector, so sector 0 starts at sector_.
    qsizetype Offset(uint32_t s) const { return (qsizetype{s} + 1) * sector_; }

    // An end mark as start gives empty output and success. The checks run before the loop's step
    // reads table[s], and seen stops a chain that loops back from appending forever.
    bool Chain(uint32_t start, const std::vector<uint32_t>& table, QByteArray& out,
               qsizetype size) const {
        out.clear();
        std::set<uint32_t> seen;
        for (uint32_t s = start; s != kEndOfChain; s = table[s]) {
            if (s == kFreeSector || s >= table.size() || !seen.insert(s).second || !SectorValid(s))
                return false;
            out.append(file_.constData() + Offset(s), size);
        }
        return true;
    }
    // Offsets count from the start of mini_, with no header to skip: mini sector 3 spans bytes 192
    // to 255.
    bool MiniChain(uint32_t start, QByteArray& out) const {
        out.clear();
        std::set<uint32_t> seen;
        for (uint32_t s = start; s != kEndOfChain; s = mini_fat_[s]) {
            if (s >= mini_fat_.size() || !seen.insert(s).second ||
                (qsizetype{s} + 1) * mini_sector_ > mini_.size())
                return false;
            out.append(mini_.constData() + qsizetype{s} * mini_sector_, mini_sector_);
        }
        return true;
    }

    // Held by reference, so the caller's bytes have to outlive this object.
    const QByteArray& file_;
    qsizetype sector_ = 512, mini_sector_ = 64;
    uint32_t cutoff_ = 4096;
    std::vector<uint32_t> fat_, mini_fat_;
    QByteArray mini_;
    uint32_t workbook_start_ = kEndOfChain, workbook_size_ = 0;
};

}  // namespace

// Keys are row and column as stored, counted from 0. An empty map means that no such record was
// found; nullopt means that the file could not be followed.
std::optional<std::map<std::pair<uint32_t, uint32_t>, BoolErrCell>> XlsBoolErrCells(
    const QByteArray& file) {
    Compound compound(file);
    QByteArray book;
    if (!compound.Load() || !compound.Workbook(book)) return std::nullopt;
    // The globals list the sheets with the stream offsets of their BOF records.
    std::optional<uint32_t> first_sheet;
    qsizetype at = 0;
    while (at + 4 <= book.size()) {
        const uint16_t type = U16(book, at), length = U16(book, at + 2);
        if (at + 4 + length > book.size()) return std::nullopt;
        if (type == kBoundSheet && length >= 6 && !first_sheet) first_sheet = U32(book, at + 4);
        at += 4 + length;
        if (type == kEof) break;
    }
    // The offset comes from the file, so it has to lie within the stream and land on a BOF record
    // before the walk starts there.
    if (!first_sheet || qsizetype{*first_sheet} + 4 > book.size() ||
        U16(book, *first_sheet) != kBof)
        return std::nullopt;
    std::map<std::pair<uint32_t, uint32_t>, BoolErrCell> cells;
    at = *first_sheet;
    while (at + 4 <= book.size()) {
        const uint16_t type = U16(book, at), length = U16(book, at + 2);
        if (at + 4 + length > book.size()) return std::nullopt;
        // Row, column and format index take two bytes apiece, then come the value at 6 and the
        // error flag at 7, hence at least 8 bytes.
        if (type == kBoolErr && length >= 8) {
            BoolErrCell cell;
            // In an error cell this byte is the error code, so value is meaningful just when error
            // is false.
            cell.value = book[at + 4 + 6] != 0;
            cell.error = book[at + 4 + 7] != 0;
            cells[{U16(book, at + 4), U16(book, at + 6)}] = cell;
        }
        at += 4 + length;
        if (type == kEof) break;
    }
    return cells;
}

}  // namespace users
