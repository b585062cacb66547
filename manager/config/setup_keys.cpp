/*
 * Builds the table through which Setup.INI becomes a SetupConfig record and goes back to text.
 * Build adds the entries through a local Builder, and each entry pairs a load function, which
 * turns text into a field value, with a save function, which turns the field into text. SetupKeys
 * runs Build once and shares the result. Table order governs reading and the map writes, while
 * ranks govern the other writes, so moving an entry and changing its rank have different effects.
 * The last two functions form the ODBC text for the integration database from loaded fields or
 * from loose values.
 */
#include "config/setup_keys.h"

#include <QStringList>
#include <algorithm>
#include <span>

#include "config/number_text.h"
#include "config/odbc_text.h"

namespace {

// The host of the SQL Server installation and the site integration server, when the settings
// name none.
const QString kDefaultDataSource = QStringLiteral("localhost");
const QString kDefaultIntegrationServer = QStringLiteral("192.168.0.100");

using Field16 = int16_t SetupConfig::*;
using Field32 = int32_t SetupConfig::*;
using FieldText = QString SetupConfig::*;

// The optional result leaves the reaction to bad text to the caller: a default for whole numbers,
// possibly an untouched byte in Bytes.
std::optional<int32_t> Strict(const QString& text, int32_t lo, int32_t hi) {
    return NumberText::StrictInt(text.toStdString(), lo, hi);
}

// Entries collect in call order. Their functions run long after Build has returned, so they hold
// copies of levels, indexes, defaults and member pointers and must not refer to locals.
class Builder {
  public:
    std::vector<SetupKey> keys;

    // The rank doubles as a switch: 0 makes the key read only, any other value hands it to
    // SaveSetup. Ranks in use therefore start at 1.
    void Add(const QString& section, const QString& key, int rank,
             std::function<void(SetupConfig&, const QString&)> load,
             std::function<QString(const SetupConfig&)> save, bool secret = false) {
        keys.push_back({section, key, rank ? SetupWriter::SaveSetup : SetupWriter::None, rank,
                        secret, std::move(load), std::move(save)});
    }
    // Integer (16-bit) and Long (32-bit) keys must hold a whole number. `field` reaches the
    // field in a record, writable or not.
    template <typename T, typename Field>
    void Whole(const QString& section, const QString& key, int rank, Field field, T fallback) {
        // The limits follow the width of the field, so the range is checked before the cast. For a
        // 16-bit key, 40000 gives the fallback instead of wrapping to -25536.
        constexpr int32_t lo = sizeof(T) == 2 ? INT16_MIN : INT32_MIN;
        constexpr int32_t hi = sizeof(T) == 2 ? INT16_MAX : INT32_MAX;
        Add(
            section, key, rank,
            [field, fallback](SetupConfig& c, const QString& text) {
                field(c) = static_cast<T>(Strict(text, lo, hi).value_or(fallback));
            },
            [field](const SetupConfig& c) { return QString::number(field(c)); });
    }
    // The lambda returns a reference so that load can assign through it. As its parameter is
    // auto&, the same lambda also serves save, where the record is const.
    void Int(const QString& section, const QString& key, int rank, Field16 f, int16_t fallback) {
        Whole<int16_t>(
            section, key, rank, [f](auto& c) -> auto& { return c.*f; }, fallback);
    }
    void Long(const QString& section, const QString& key, int rank, Field32 f, int32_t fallback) {
        Whole<int32_t>(
            section, key, rank, [f](auto& c) -> auto& { return c.*f; }, fallback);
    }
    // Empty text stands for the default, so an empty value does not survive a reload where the
    // default is not empty: a cleared FONTNAME loads as "Arial".
    void Text(const QString& section, const QString& key, int rank, FieldText f,
              const QString& fallback, bool secret = false) {
        Add(
            section, key, rank,
            [f, fallback](SetupConfig& c, const QString& text) {
                c.*f = text.isEmpty() ? fallback : text;
            },
            [f](const SetupConfig& c) { return c.*f; }, secret);
    }
    // Colours are read leniently: the leading number, "&H" for hexadecimal, rounded.
    void Colour(const QString& section, const QString& key, int rank, int level, int32_t fallback) {
        Add(
            section, key, rank,
            [level, fallback](SetupConfig& c, const QString& text) {
                // Only empty text or a number outside 32 bits takes the default. Save writes plain
                // decimal, so a colour given as "&HFF" goes back to the file as 255.
                c.EventLevelColor[level] =
                    text.isEmpty() ? fallback
                                   : NumberText::Round(NumberText::Val(text.toStdString()),
                                                       INT32_MIN, INT32_MAX)
                                         .value_or(fallback);
            },
            [level](const SetupConfig& c) { return QString::number(c.EventLevelColor[level]); });
    }
    // A byte list, each value followed by ","; an element that is not 0 to 255, and a missing
    // one, leaves that byte at its default. A default of -1 keeps the byte as it is.
    template <typename Field>
    void Bytes(const QString& key, int rank, Field bytes, std::function<int(size_t)> fallback) {
        Add(
            QStringLiteral("SPECIALFUNCTION"), key, rank,
            [bytes, fallback](SetupConfig& c, const QString& text) {
                // The span writes straight into the record, so a byte that is kept holds what the
                // record had before this load, not necessarily zero.
                const std::span<uint8_t> out(bytes(c));
                const QStringList parts = text.split(u',');
                // The loop follows the size of the field and not of the text: surplus elements are
                // ignored and missing ones go to the fallback. For four bytes with default 255,
                // "1,300" gives 1, 255, 255, 255.
                for (size_t i = 0; i < out.size(); ++i) {
                    std::optional<int32_t> v;
                    if (!text.isEmpty() && i < static_cast<size_t>(parts.size())) {
                        v = Strict(parts[static_cast<qsizetype>(i)], 0, 255);
                    }
                    // A negative fallback leaves v empty, and the byte is then not touched.
                    if (!v && fallback(i) >= 0) v = fallback(i);
                    if (v) out[i] = static_cast<uint8_t>(*v);
                }
            },
            [bytes](const SetupConfig& c) {
                QString text;
                // The comma after the last value makes split return one more, empty part on
                // reading; it lies past the end of the field and is not looked at.
                for (uint8_t b : bytes(c)) text += QString::number(b) + u',';
                return text;
            });
    }
    // The rank stays 0 although these keys are written, because SaveMapSetup goes by table order.
    // The writer value, not the rank, tells them apart from read-only keys.
    void Map(const QString& section, const QString& key,
             std::function<void(SetupConfig&, const QString&)> load,
             std::function<QString(const SetupConfig&)> save) {
        keys.push_back(
            {section, key, SetupWriter::SaveMapSetup, 0, false, std::move(load), std::move(save)});
    }
};

int Int32Or(const QString& text, int32_t fallback) {
    return Strict(text, INT32_MIN, INT32_MAX).value_or(fallback);
}

// The fallbacks here are not the initial values of the struct: GrantedPopup is 0 in a new record
// but 1 after loading empty text. A record has the defaults of the settings only once every key
// has been loaded.
std::vector<SetupKey> Build() {
    Builder b;
    const QString GENERAL = QStringLiteral("GENERAL"), DATABASE = QStringLiteral("DATABASE"),
                  TOVANDB = QStringLiteral("tovandb"), EVENT = QStringLiteral("EVENT"),
                  OTHERS = QStringLiteral("OTHERS"), CUSTOM = QStringLiteral("CUSTOM"),
                  INTERFACE = QStringLiteral("INTERFACE"), SPEED = QStringLiteral("SPEED");

    // The fourth argument from here on is the save rank. A new written key needs a rank that fits
    // the file order, wherever its line stands in this list.
    b.Int(GENERAL, "DOORDISPLAY", 5, &SetupConfig::DOORDISPLAY, 0);
    b.Int(DATABASE, "TYPE", 6, &SetupConfig::DatabaseType, 0);
    b.Text(DATABASE, "DATASOURCE", 7, &SetupConfig::DATASOURCE, kDefaultDataSource);
    b.Text(DATABASE, "INITIALCATALOG", 8, &SetupConfig::INITIALCATALOG, "AMDatabase");
    b.Text(DATABASE, "USERID", 9, &SetupConfig::USERID, "sa");
    b.Text(DATABASE, "PASSWORD", 10, &SetupConfig::PASSWORD, "7395", true);
    // Rank 0 makes the integration keys read only: a change to these fields in the record is not
    // written back by SaveSetup.
    b.Text(TOVANDB, "ip", 0, &SetupConfig::IntegrationServer, kDefaultIntegrationServer);
    b.Text(TOVANDB, "db", 0, &SetupConfig::IntegrationDatabase, "MARLO_QN");
    b.Text(TOVANDB, "id", 0, &SetupConfig::IntegrationUser, "sa");
    b.Text(TOVANDB, "pw", 0, &SetupConfig::IntegrationPassword, "7395", true);
    b.Text(TOVANDB, "port", 0, &SetupConfig::IntegrationPort, "1433");
    b.Int("EXAMINATION", "exam", 0, &SetupConfig::ExaminationMode, 0);
    b.Int("TIMESET", "TIME", 0, &SetupConfig::TimeSetOff, 0);
    b.Int("PINGSAVE", "SAVE", 0, &SetupConfig::PingFailSave, 0);
    b.Int("TREEMENU", "TREE", 0, &SetupConfig::TreeMenuHideMonitor, 0);
    b.Int("POWERON", "EVENT", 0, &SetupConfig::PowerOnEvent, 0);
    b.Text("SOUND", "FILE", 3, &SetupConfig::AlarmSoundFile, "0");
    b.Long("SOUND", "COUNT", 4, &SetupConfig::AlarmSoundCount, 0);
    b.Text(INTERFACE, "INTER", 1, &SetupConfig::INTER, "0");
    b.Text(INTERFACE, "STARTTIME", 2, &SetupConfig::STARTTIME, "0");
    b.Int(INTERFACE, "SYNCTIME", 0, &SetupConfig::SYNCTIME, 1);
    b.Text(SPEED, "SPCNT", 0, &SetupConfig::SPCNT, "0");
    b.Text(SPEED, "SPTIME", 0, &SetupConfig::SPTIME, "0");
    b.Int(GENERAL, "LANGUAGE", 11, &SetupConfig::LANGUAGE, 0);
    b.Int(GENERAL, "CARDTYPE", 12, &SetupConfig::CARDTYPE, 0);
    b.Long(GENERAL, "CARDFACILITY", 13, &SetupConfig::CARDFACILITY, 1);
    b.Text(GENERAL, "FONTNAME", 14, &SetupConfig::FONTNAME, "Arial");

    // Per level: saved as COLOR, SAVE, DISPLAY from rank 15 on.
    constexpr int32_t kBlack = 0, kBlue = 16711680, kRed = 255;
    // Slot 0 is filler, as levels count from 1. Levels 1, 3 and 5 are black, 2, 4 and 6 blue, 7
    // and 8 red; red sits in the lowest byte of the number and blue in the third.
    const int32_t colours[kEventLevels + 1] = {0,      kBlack, kBlue, kBlack, kBlue,
                                               kBlack, kBlue,  kRed,  kRed};
    for (int n = 1; n <= kEventLevels; ++n) {
        // Each level takes three ranks: level 1 has 15 to 17 and level 8 has 36 to 38, just below
        // the first function key. More levels would run into the ranks that follow.
        const int rank = 15 + 3 * (n - 1);
        // Whole is called directly because a member pointer, as Int takes it, cannot name one
        // element of an array.
        b.Whole<int16_t>(
            EVENT, "SAVE" + QString::number(n),
            rank + 1, [n](auto& c) -> auto& { return c.EventLevelSave[n]; }, int16_t{1});
        b.Whole<int16_t>(
            EVENT, "DISPLAY" + QString::number(n),
            rank + 2, [n](auto& c) -> auto& { return c.EventLevelDisplay[n]; }, int16_t{1});
        b.Colour(EVENT, "COLOR" + QString::number(n), rank, n, colours[n]);
    }
    // Function keys F1-0 .. F4-9, saved from rank 39 on.
    for (int n = 1; n <= kFunctionKeys; ++n) {
        // Ten names to a group, with the second number from 0: key 1 is "F1-0", key 10 "F1-9", key
        // 11 "F2-0" and key 40 "F4-9".
        const QString fallback = QStringLiteral("F%1-%2").arg((n - 1) / 10 + 1).arg((n - 1) % 10);
        // The ranks run from 39 to 78, and GrantedPopup goes on at 79. Raising kFunctionKeys means
        // moving all later ranks.
        b.Add(
            "FUNKEY", "FUNCTION" + QString::number(n), 38 + n,
            [n, fallback](SetupConfig& c, const QString& text) {
                c.FunctionKeyNames[n] = text.isEmpty() ? fallback : text;
            },
            [n](const SetupConfig& c) { return c.FunctionKeyNames[n]; });
    }
    b.Int(OTHERS, "GrantedPopup", 79, &SetupConfig::GrantedPopup, 1);
    b.Int(OTHERS, "GrantedPopupTime", 80, &SetupConfig::GrantedPopupTime, 10);
    b.Int(OTHERS, "RetiredDeleteController", 81, &SetupConfig::RetiredDeleteController, 0);
    b.Int(OTHERS, "RetiredDeleteDatabase", 82, &SetupConfig::RetiredDeleteDatabase, 0);
    b.Int(OTHERS, "EventGrantedHistorySave", 83, &SetupConfig::EventGrantedHistorySave, 0);
    b.Int("COMMUNICATION", "ISCommTypeTcpIp", 84, &SetupConfig::ISCommTypeTcpIp, 0);
    b.Text("COMMUNICATION", "DefaultPassword", 84, &SetupConfig::DefaultPassword, "0", true);

    // Makes a fallback that gives the same value for whatever byte index it is asked.
    auto every = [](int value) { return [value](size_t) { return value; }; };
    // Empty text sets bytes 1 and 2 of each row of five to 1, so 1, 2, 6, 7 and so on, and leaves
    // the others alone.
    b.Bytes(
        "DayLight", 85, [](auto& c) { return std::span(c.SpecialFunctionTables.DayLight); },
        // Rows of year, month, day, hour, minute: month and day 1, the rest kept.
        [](size_t i) { return (i % 5 == 1 || i % 5 == 2) ? 1 : -1; });
    b.Bytes(
        "DoorMode", 86, [](auto& c) { return std::span(c.SpecialFunctionTables.DoorMode); },
        every(255));
    // BellTime and BellTime1 are two keys over one 80-byte array. Their halves of 40 must meet
    // without a gap or an overlap, or loading one key would change bytes of the other.
    b.Bytes(
        "BellTime", 87,
        [](auto& c) { return std::span(c.SpecialFunctionTables.BellTime).first(40); }, every(255));
    b.Bytes(
        "BellTime1", 88,
        [](auto& c) { return std::span(c.SpecialFunctionTables.BellTime).last(40); }, every(255));
    b.Bytes(
        "AutoDoor", 89, [](auto& c) { return std::span(c.SpecialFunctionTables.AutoDoor); },
        every(255));
    b.Bytes(
        "AutoFkey", 90, [](auto& c) { return std::span(c.SpecialFunctionTables.AutoFkey); },
        every(255));
    b.Bytes(
        "NoActFkey", 91, [](auto& c) { return std::span(c.SpecialFunctionTables.NoActFkey); },
        every(255));

    // Maps 1-99 with doors 1-20, keys "0000" formatted; written only by SaveMapSetup.
    for (int m = 1; m <= kMaps; ++m) {
        // Door 0 is the map itself: map 3 has key "3000" and its door 12 has "3012". Four digits
        // are only the minimum width, so map 12 has "12000".
        const QString map_key = QStringLiteral("%1").arg(1000 * m, 4, 10, QLatin1Char('0'));
        b.Map(
            "MAP-SET", map_key,
            [m](SetupConfig& c, const QString& text) {
                const QStringList v = text.split(u',');
                // Only the number 1 enables a map; 2 or text that is no number loads as 0. The
                // name falls back separately, so "1," enables map 7 and calls it "Map-07".
                c.MapEnabled[m] = text.isEmpty() ? 0 : (Int32Or(v[0], 0) == 1 ? 1 : 0);
                c.MapName[m] = (text.isEmpty() || v.size() < 2 || v[1].isEmpty())
                                   ? QStringLiteral("Map-%1").arg(m, 2, 10, QLatin1Char('0'))
                                   : v[1];
            },
            [m](const SetupConfig& c) {
                return QString::number(c.MapEnabled[m]) + u',' + c.MapName[m] + u',';
            });
        b.Map(
            "MAP-BMP", map_key,
            [m](SetupConfig& c, const QString& text) {
                c.MapPicture[m] = text.isEmpty() ? QStringLiteral("None") : text;
            },
            [m](const SetupConfig& c) { return c.MapPicture[m]; });
        for (int d = 1; d <= kMapDoors; ++d) {
            b.Map(
                "MAP-SET", QStringLiteral("%1").arg(1000 * m + d, 4, 10, QLatin1Char('0')),
                [m, d](SetupConfig& c, const QString& text) {
                    // Empty text resets all five values of the door, including the Y and map
                    // number that a short text would leave as they are.
                    if (text.isEmpty()) {
                        c.MapDoorController[m][d] = 0;
                        c.MapDoorControllerText[m][d] = QStringLiteral("0");
                        c.MapDoorX[m][d] = c.MapDoorY[m][d] = c.MapDoorMap[m][d] = 0;
                        return;
                    }
                    const QStringList v = text.split(u',');
                    // Gives empty text past the end of the list, so a short entry cannot index out
                    // of range.
                    auto at = [&v](int i) { return i < v.size() ? v[i] : QString(); };
                    // The number and the text after it are separate fields. "12,A,300" sets
                    // controller 12, text "A" and X 300, and keeps the earlier Y and map number.
                    c.MapDoorController[m][d] = Int32Or(at(0), 0);
                    c.MapDoorControllerText[m][d] = v.size() > 1 ? at(1) : QStringLiteral("0");
                    c.MapDoorX[m][d] = Int32Or(at(2), 0);
                    // Y and the map come together, only when Y is given.
                    if (!at(3).isEmpty()) {
                        c.MapDoorY[m][d] = Int32Or(at(3), 0);
                        c.MapDoorMap[m][d] = Int32Or(at(4), 0);
                    }
                },
                [m, d](const SetupConfig& c) {
                    // The order must match the indexes read above: controller, its text, X, Y,
                    // map.
                    return QString::number(c.MapDoorController[m][d]) + u',' +
                           c.MapDoorControllerText[m][d] + u',' +
                           QString::number(c.MapDoorX[m][d]) + u',' +
                           QString::number(c.MapDoorY[m][d]) + u',' +
                           QString::number(c.MapDoorMap[m][d]) + u',';
                });
        }
    }

    b.Int(CUSTOM, "VORKELHistory", 92, &SetupConfig::VORKELHistory, 0);
    b.Int(CUSTOM, "DisplayNameInController", 93, &SetupConfig::DisplayNameInController, 0);
    b.Int(CUSTOM, "PhotoLog", 94, &SetupConfig::PhotoLog, 0);
    b.Add(
        CUSTOM, "MDBPassword", 95,
        [](SetupConfig& c, const QString& text) {
            // "None" stands for no password. Save gives "None" whatever the record holds, so a
            // password in this field is not written to the file by this entry.
            c.MDBPassword = text == QLatin1String("None") ? QString() : text;
        },
        [](const SetupConfig&) { return QStringLiteral("None"); });
    b.Int(OTHERS, "AutoSaveEnUser", 96, &SetupConfig::AutoSaveEnUser, 0);
    b.Int(OTHERS, "AutoTranseferEnUser", 97, &SetupConfig::AutoTranseferEnUser, 0);
    b.Int(OTHERS, "AutoTransferFromDB", 98, &SetupConfig::AutoTransferFromDB, 0);
    b.Int(OTHERS, "AutoDeleteFromDB", 99, &SetupConfig::AutoDeleteFromDB, 0);
    b.Int(OTHERS, "ClientEnable", 100, &SetupConfig::ClientEnable, 0);
    b.Text(OTHERS, "ClientAllow", 0, &SetupConfig::ClientAllow, QStringLiteral("127.0.0.0/8"));
    // An empty default keeps the field empty, which stands for listening on every address.
    b.Text(OTHERS, "ClientBind", 0, &SetupConfig::ClientBind, QString());
    b.Text(OTHERS, "KioskAllow", 0, &SetupConfig::KioskAllow, QStringLiteral("127.0.0.0/8"));
    b.Text(OTHERS, "KioskBind", 0, &SetupConfig::KioskBind, QString());
    // The vector is a member of a local, which a plain return would copy; the move hands it over.
    return std::move(b.keys);
}

}  // namespace

// The table is built at the first call and stays for the life of the program, so callers may keep
// the reference and pointers to its entries.
const std::vector<SetupKey>& SetupKeys() {
    static const std::vector<SetupKey> keys = Build();
    return keys;
}

// All five parameters are strings, with the database before the login, so a swapped pair would
// compile unnoticed.
QString IntegrationConnectionText(const QString& ip, const QString& db, const QString& id,
                                  const QString& pw, const QString& port) {
    QString server = ip;
    // A port that is not all digits would end up in the server name; it counts as none.
    const bool digits = !port.isEmpty() && std::all_of(port.begin(), port.end(), [](QChar c) {
        return c >= u'0' && c <= u'9';
    });
    // SQL Server takes the port after a comma in the server name: host "db1" with port "1433"
    // gives "db1,1433", and with port "0" just "db1". The port is joined on before quoting, so
    // both form one value.
    if (digits && NumberText::Val(port.toStdString()) != 0) server += u',' + port;
    return QStringLiteral("DRIVER={SQL SERVER};SERVER=") + OdbcText::Value(server) +
           QStringLiteral(";UID=") + OdbcText::Value(id) + QStringLiteral(";PWD=") +
           OdbcText::Value(pw) + QStringLiteral(";DATABASE=") + OdbcText::Value(db);
}

QString IntegrationConnectionText(const SetupConfig& c) {
    return IntegrationConnectionText(c.IntegrationServer, c.IntegrationDatabase, c.IntegrationUser,
                                     c.IntegrationPassword, c.IntegrationPort);
}
