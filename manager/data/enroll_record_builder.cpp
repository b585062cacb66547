/*
 * Builds the bytes a terminal is sent for one user. FromUserTable turns a user table entry into
 * Options under the caller's TableRules, and Build writes the options into a zeroed record at
 * fixed byte offsets: the number words first, then the no-card bytes, then the card and the
 * fingers. A card or finger that cannot go does not stop the build: its flag stays 0 and the
 * reason comes back in Built for the caller to log. A missing template file leaves no note.
 */
#include "data/enroll_record_builder.h"

#include <fcntl.h>
#include <unistd.h>

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "config/program_folder.h"
#include "config/whole_number.h"
#include "data/mod_cardfunction.h"
#include "data/user_table.h"
#include "platform/regular_file.h"

namespace enrolment {

namespace {

// False when the card cannot go: the record keeps the no-card bytes.
bool PutCard(const Card& card, EnrollRecord& record, QString& why_not) {
    std::string why;
    const std::string id = card.id.toStdString();
    const std::string facility = card.facility.toStdString();
    // A number beyond the type's fields would reach the terminal as another card.
    std::optional<Mod_CardFunction::CardBytes> bytes;
    // The range check guards the encoding: when it refuses, TryMakeCardData is not called and
    // bytes stays empty, so the one test below covers both refusals.
    if (Mod_CardFunction::IsCardInRange(card.type, id, facility, &why))
        bytes = Mod_CardFunction::TryMakeCardData(card.type, id, facility, &why);
    if (!bytes) {
        why_not = QString::fromStdString(why);
        return false;
    }
    // Six bytes for most types: the rest of the field stays zero.
    std::array<uint8_t, kCardByteCount> field{};
    // At most 8 bytes are taken, whatever length the encoding has. The whole field is then put, so
    // a 6-byte card fills record bytes 24 to 29 and the 1 that kNoCardBytes left at byte 28 is
    // overwritten too.
    std::copy_n(bytes->begin(), std::min(bytes->size(), field.size()), field.begin());
    record.SetWord(kCardFlag, 1);
    record.Put(kCardBytes, field);
    return true;
}

// A template file's bytes, up to one more than a record; nullopt when there is no file. Read
// with plain system calls: a run reads two files a user, and each costs an open, its reads and
// a close, nothing more.
struct FileStart {
    // One byte beyond the 1416 of a record: a longer file stops at size 1417 and so differs from
    // an exact record without being read to its end. The array is not initialised, so only its
    // first size bytes hold file content.
    std::array<uint8_t, TemplateFile::kRecordSize + 1> bytes;
    size_t size = 0;
    bool readable = true;
};

std::optional<FileStart> ReadFileStart(const std::string& path) {
    FileStart start;
    const int fd = platform::OpenRegularFile(path.c_str(), O_RDONLY);
    if (fd < 0) {
        // Any other error on a path that exists means a file that is there but cannot be opened.
        // It is reported as unreadable, so the finger does not silently count as absent.
        if (errno == ENOENT || errno == ENOTDIR || !QFile::exists(QString::fromStdString(path)))
            return std::nullopt;
        start.readable = false;
        return start;
    }
    // One read may return fewer bytes than asked for, so reading goes on until the buffer is full
    // or the file ends.
    while (start.size < start.bytes.size()) {
        const ssize_t n =
            ::read(fd, start.bytes.data() + start.size, start.bytes.size() - start.size);
        if (n == 0) break;
        if (n < 0) {
            // A signal interrupted the read before any byte came; the same read is simply
            // repeated.
            if (errno == EINTR) continue;
            start.readable = false;
            break;
        }
        start.size += static_cast<size_t>(n);
    }
    ::close(fd);
    return start;
}

// Missing for no file; Record or BareTemplate when the record now holds it.
TemplateFile::ReadStatus PutRawFinger(const std::string& path, const FingerPlace& f,
                                      EnrollRecord& record) {
    const std::optional<FileStart> start = ReadFileStart(path);
    if (!start) return TemplateFile::ReadStatus::Missing;
    if (!start->readable) return TemplateFile::ReadStatus::Unreadable;
    const uint8_t* data = start->bytes.data();
    // The length alone decides here: 1404 bytes are built into a record, 1416 go unchanged, and
    // anything else, such as 0 or 1417, is BadLength with the record untouched.
    if (start->size == TemplateFile::kTemplateSize) {
        record.Put(f.block, TemplateFile::BuildTemplateRecord(
                                std::span<const uint8_t, TemplateFile::kTemplateSize>(
                                    data, TemplateFile::kTemplateSize)));
        return TemplateFile::ReadStatus::BareTemplate;
    }
    if (start->size != TemplateFile::kRecordSize) return TemplateFile::ReadStatus::BadLength;
    // Put copies as many bytes as it is handed. The length test above keeps the first finger, at
    // bytes 32 to 1447, out of the second finger's block at 1448.
    record.Put(f.block, std::span<const uint8_t>(data, TemplateFile::kRecordSize));
    return TemplateFile::ReadStatus::Record;
}

// Leaves the checks to ReadTemplateFile and writes the block only when they pass; the status goes
// back either way for PutFingers to act on.
TemplateFile::ReadStatus PutCheckedFinger(const std::filesystem::path& path, const FingerPlace& f,
                                          EnrollRecord& record) {
    const TemplateFile::ReadResult read = TemplateFile::ReadTemplateFile(path);
    if (read.ok()) record.Put(f.block, read.record);
    return read.status;
}

void PutFingers(const QString& user_id, FingerRead how, Built& built) {
    const std::filesystem::path folder(ProgramFolder::Get().toStdString());
    for (const FingerPlace& f : kFingers) {
        const auto path = TemplateFile::TemplateFilePath(folder, f.which, user_id.toStdString());
        if (!path) continue;  // no template file carries a name that is not a user number
        const TemplateFile::ReadStatus status = how == FingerRead::Raw
                                                    ? PutRawFinger(path->string(), f, built.record)
                                                    : PutCheckedFinger(*path, f, built.record);
        // The flag is set only for the two statuses that come with a written block, so a set flag
        // means template bytes are there.
        if (status == TemplateFile::ReadStatus::Record ||
            status == TemplateFile::ReadStatus::BareTemplate)
            built.record.SetWord(f.flag, 1);
        else if (status != TemplateFile::ReadStatus::Missing)
            built.fingers_left_out.push_back({path->string(), status});
    }
}

}  // namespace

Built Build(const Options& options) {
    Built built;
    built.record.SetWord(kTempIdWord, options.temp_id);
    built.record.SetWord(kTempIdNumberWord, options.temp_id_number);
    built.record.SetWord(kManagerFlag, options.manager ? 1 : 0);
    // Has to precede PutCard, which overwrites these bytes on success. With no card, or a refused
    // one, they stay and the card flag stays 0.
    built.record.Put(kCardBytes, kNoCardBytes);
    built.info.ints = options.info;
    QString why_not;
    if (options.card && !PutCard(*options.card, built.record, why_not))
        built.card_left_out = why_not;
    if (options.fingers) PutFingers(options.user_id, *options.fingers, built);
    return built;
}

// The index is used unchecked, so the caller must pass a valid entry.
std::optional<Options> FromUserTable(int i, const QString& user_id, const TableRules& rules) {
    const members::UserTable& t = members::Users();
    int user_class = 0;
    if (rules.user_class == ClassRule::Whole) {
        bool whole = false;
        // Blanks around the number are allowed: " 12 " gives 12, while "12a" or an empty text ends
        // in nullopt.
        user_class = t.UserClass[i].trimmed().toInt(&whole);
        if (!whole) return std::nullopt;
    } else {
        user_class = NumberText::ShortNumber(t.UserClass[i]);
    }
    Options o;
    o.user_id = user_id;
    // UserClass carries two values: 130 makes a manager with class word 2 (130 & 127), while 5
    // makes an ordinary user with class word 5.
    o.manager = user_class >= 128;
    o.info = {NumberText::WholeNumber(t.TimeZoneNo1[i]), NumberText::WholeNumber(t.TimeZoneNo2[i]),
              NumberText::WholeNumber(t.UserMode[i]), user_class & 127};
    // Without this rule both words keep the 0 that Options starts with, and Build writes that 0.
    if (rules.temp_id) {
        o.temp_id = NumberText::WholeNumber(t.TempId[i]);
        o.temp_id_number = NumberText::WholeNumber(t.TempIdNumber[i]);
    }
    const bool card = rules.card == CardRule::WithCardID ? !t.CardID[i].isEmpty()
                      : rules.card == CardRule::WithCardIDAndFacility
                          ? !t.CardID[i].isEmpty() && !t.FacilityCode[i].isEmpty()
                          : false;
    if (card) o.card = Card{NumberText::ShortNumber(t.CardType[i]), t.CardID[i], t.FacilityCode[i]};
    o.fingers = rules.fingers;
    return o;
}

}  // namespace enrolment
