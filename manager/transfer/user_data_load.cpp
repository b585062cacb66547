#include "transfer/user_data_load.h"

#include <fcntl.h>
#include <unistd.h>

#include <QFile>
#include <algorithm>
#include <array>
#include <cerrno>
#include <optional>

#include "config/program_folder.h"
#include "config/whole_number.h"
#include "data/mod_cardfunction.h"
#include "data/template_file.h"
#include "data/user_lookup.h"
#include "data/user_table.h"

namespace transfer {

namespace {

struct Finger {
    TemplateFile::Finger which;
    size_t flag;
    size_t block;
};
constexpr Finger kFingers[] = {
    {TemplateFile::Finger::First, kFirstFingerFlag, kFirstFingerBlock},
    {TemplateFile::Finger::Second, kSecondFingerFlag, kSecondFingerBlock},
};

// False when the user has a card that cannot go: the record then carries none.
bool LoadCard(int i, EnrollRecord& record, QStringList& leftOut) {
    const users::UserTable& t = users::Users();
    if (t.FacilityCode[i].isEmpty() || t.CardID[i].isEmpty()) return true;
    std::string why;
    const int16_t type = NumberText::ShortNumber(t.CardType[i]);
    const std::string card = t.CardID[i].toStdString();
    const std::string facility = t.FacilityCode[i].toStdString();
    // A number beyond the type's fields would reach the terminal as another card.
    std::optional<Mod_CardFunction::CardBytes> bytes;
    if (Mod_CardFunction::IsCardInRange(type, card, facility, &why))
        bytes = Mod_CardFunction::TryMakeCardData(type, card, facility, &why);
    if (!bytes) {
        leftOut << QStringLiteral(
                       "card ID \"%1\" with facility code \"%2\" cannot be sent as "
                       "card type %3 (%4)")
                       .arg(t.CardID[i], t.FacilityCode[i], t.CardType[i],
                            QString::fromStdString(why));
        return false;
    }
    std::array<uint8_t, kCardByteCount> bytes8{};
    std::copy_n(bytes->begin(), std::min(bytes->size(), bytes8.size()), bytes8.begin());
    record.SetWord(kCardFlag, 1);
    record.Put(kCardBytes, bytes8);
    return true;
}

// A template file's bytes, up to one more than a record; nullopt when there is no file. Read
// with plain system calls: a run reads two files a user, and each costs an open, its reads and
// a close, nothing more.
struct FileStart {
    std::array<uint8_t, TemplateFile::kRecordSize + 1> bytes;
    size_t size = 0;
    bool readable = true;
};

std::optional<FileStart> ReadFileStart(const std::string& path) {
    FileStart start;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR || !QFile::exists(QString::fromStdString(path)))
            return std::nullopt;
        start.readable = false;
        return start;
    }
    while (start.size < start.bytes.size()) {
        const ssize_t n =
            ::read(fd, start.bytes.data() + start.size, start.bytes.size() - start.size);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            start.readable = false;
            break;
        }
        start.size += static_cast<size_t>(n);
    }
    ::close(fd);
    return start;
}

void LoadFinger(const QString& userID, const Finger& f, EnrollRecord& record,
                QStringList& leftOut) {
    const auto path = TemplateFile::TemplateFilePath(
        std::filesystem::path(ProgramFolder::Get().toStdString()), f.which, userID.toStdString());
    if (!path) return;  // no template file carries a name that is not a user number
    const std::optional<FileStart> start = ReadFileStart(path->string());
    if (!start) return;
    const QString name = QString::fromStdString(path->string());
    if (!start->readable) {
        leftOut << QStringLiteral("template file ") + name + QStringLiteral(" cannot be read");
        return;
    }
    // Read raw: a finished record goes as it stands, whatever its magic and checksum.
    const uint8_t* data = start->bytes.data();
    if (start->size == TemplateFile::kTemplateSize) {
        const TemplateFile::TemplateRecord block =
            TemplateFile::BuildTemplateRecord(std::span<const uint8_t, TemplateFile::kTemplateSize>(
                data, TemplateFile::kTemplateSize));
        record.Put(f.block, block);
    } else if (start->size == TemplateFile::kRecordSize) {
        record.Put(f.block, std::span<const uint8_t>(data, TemplateFile::kRecordSize));
    } else {
        leftOut << QStringLiteral("template file ") + name +
                       QStringLiteral(" is neither 1404 nor 1416 bytes long");
        return;
    }
    record.SetWord(f.flag, 1);
}

}  // namespace

BuiltUser UserDataLoad(const QString& userID, bool withCard, bool withFinger, EnrollRecord& record,
                       UserInfoBlock& info) {
    record = {};
    info = {};
    BuiltUser built;
    const int i = users::FindUser(userID);
    if (i == 0) return built;
    const users::UserTable& t = users::Users();
    bool isInteger = false;
    const int userClass = t.UserClass[i].trimmed().toInt(&isInteger);
    if (!isInteger) {
        built.status = BuildStatus::BadClass;
        return built;
    }
    record.Put(kCardBytes, kNoCardBytes);
    record.SetWord(kManagerFlag, userClass >= 128 ? 1 : 0);
    info.ints = {NumberText::WholeNumber(t.TimeZoneNo1[i]),
                 NumberText::WholeNumber(t.TimeZoneNo2[i]), NumberText::WholeNumber(t.UserMode[i]),
                 userClass & 127};
    if (withCard) built.cardLeftOut = !LoadCard(i, record, built.leftOut);
    if (withFinger)
        for (const Finger& f : kFingers) LoadFinger(userID, f, record, built.leftOut);
    built.status = BuildStatus::Built;
    return built;
}

}  // namespace transfer
