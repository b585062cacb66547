#include "transfer/user_data_load.h"

#include <QFile>
#include <algorithm>
#include <limits>

#include "config/number_text.h"
#include "config/program_folder.h"
#include "data/mod_cardfunction.h"
#include "data/template_file.h"
#include "data/user_table.h"
#include "transfer/user_index.h"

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

int16_t CardTypeNumber(const QString& text) {
    return static_cast<int16_t>(NumberText::Round(NumberText::Val(text.toStdString()),
                                                  std::numeric_limits<int16_t>::min(),
                                                  std::numeric_limits<int16_t>::max())
                                    .value_or(0));
}

void LoadCard(int i, EnrollRecord& record, QStringList& leftOut) {
    const users::UserTable& t = users::Users();
    if (t.FacilityCode[i].isEmpty() || t.CardID[i].isEmpty()) return;
    std::string why;
    const auto bytes =
        Mod_CardFunction::TryMakeCardData(CardTypeNumber(t.CardType[i]), t.CardID[i].toStdString(),
                                          t.FacilityCode[i].toStdString(), &why);
    if (!bytes) {
        leftOut << QStringLiteral(
                       "card ID \"%1\" with facility code \"%2\" cannot be encoded as "
                       "card type %3 (%4)")
                       .arg(t.CardID[i], t.FacilityCode[i], t.CardType[i],
                            QString::fromStdString(why));
        return;
    }
    std::array<uint8_t, kCardByteCount> card{};
    std::copy_n(bytes->begin(), std::min(bytes->size(), card.size()), card.begin());
    record.SetWord(kCardFlag, 1);
    record.Put(kCardBytes, card);
}

void LoadFinger(const QString& userID, const Finger& f, EnrollRecord& record,
                QStringList& leftOut) {
    const auto path = TemplateFile::TemplateFilePath(
        std::filesystem::path(ProgramFolder::Get().toStdString()), f.which, userID.toStdString());
    if (!path) return;  // no template file carries a name that is not a user number
    QFile file(QString::fromStdString(path->string()));
    if (!file.exists()) return;
    const QString name = QString::fromStdString(path->string());
    // Unbuffered: the one read goes straight into its array, with no buffer made per file.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        leftOut << QStringLiteral("template file ") + name + QStringLiteral(" cannot be read");
        return;
    }
    // Read raw: a finished record goes as it stands, whatever its magic and checksum.
    const QByteArray bytes = file.read(TemplateFile::kRecordSize + 1);
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.constData());
    if (static_cast<size_t>(bytes.size()) == TemplateFile::kTemplateSize) {
        const TemplateFile::TemplateRecord block =
            TemplateFile::BuildTemplateRecord(std::span<const uint8_t, TemplateFile::kTemplateSize>(
                data, TemplateFile::kTemplateSize));
        record.Put(f.block, block);
    } else if (static_cast<size_t>(bytes.size()) == TemplateFile::kRecordSize) {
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
    const int i = FindUser(userID);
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
    info.ints = {WholeNumber(t.TimeZoneNo1[i]), WholeNumber(t.TimeZoneNo2[i]),
                 WholeNumber(t.UserMode[i]), userClass & 127};
    if (withCard) LoadCard(i, record, built.leftOut);
    if (withFinger)
        for (const Finger& f : kFingers) LoadFinger(userID, f, record, built.leftOut);
    built.status = BuildStatus::Built;
    return built;
}

}  // namespace transfer
