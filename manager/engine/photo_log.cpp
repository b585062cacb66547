/*
 * Builds a photo's path from a record's numbers or from the texts of a list row, and writes the
 * JPEG. Both ways end in the same joining step, so a row finds its photo only when its texts equal
 * the padded ones used at saving.
 */
#include "engine/photo_log.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include "config/program_folder.h"
#include "engine/access_decoder.h"
#include "engine/path_component.h"

namespace engine {

namespace {

QString Digits(int32_t v, int width) {
    // Widened before negating, since the lowest int32_t has no positive counterpart; the sign
    // stands outside the padding, so -5 at width 2 gives "-05".
    const qint64 magnitude = v < 0 ? -static_cast<qint64>(v) : v;
    return (v < 0 ? QStringLiteral("-") : QString()) +
           QStringLiteral("%1").arg(magnitude, width, 10, QChar(u'0'));
}

QString Path(const QString& name, const QString& date, const QString& file) {
    QString path = ProgramFolder::Join(ProgramFolder::Get(), QStringLiteral("PhotoLog"));
    // Cleaned one by one, so that a separator inside a part cannot add a folder level.
    for (const QString& part : {name, date, file})
        path = ProgramFolder::Join(path, CleanPathComponent(part));
    return path;
}

}  // namespace

QString PhotoUserText(int32_t user) {
    return user > 0 ? EightDigits(user) : QStringLiteral("00000000");
}

QString PhotoPath(const QString& controller_name, int32_t year, int32_t month, int32_t day,
                  int32_t hour, int32_t minute, int32_t second, const QString& user_text) {
    const QString date = Digits(year, 4) + u'-' + Digits(month, 2) + u'-' + Digits(day, 2);
    const QString file = Digits(hour, 2) + u'H' + Digits(minute, 2) + u'M' + Digits(second, 2) +
                         QStringLiteral("S_") + user_text + QStringLiteral(".jpg");
    return Path(controller_name, date, file);
}

bool SavePhoto(const QString& path, const QByteArray& jpeg) {
    if (!QDir().mkpath(QFileInfo(path).path())) return false;
    // The bytes go to a temporary file that replaces the old photo only at commit, so a failed
    // write leaves the old one whole.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    if (file.write(jpeg) != jpeg.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

QString RowPhotoPath(const QStringList& row) {
    if (row.size() < 4) return {};
    const QStringList moment = row[0].split(u' ');
    if (moment.size() < 2) return {};
    const QStringList time = moment[1].split(u':');
    if (time.size() < 3) return {};
    bool numeric = false;
    const qlonglong user = row[3].toLongLong(&numeric);
    // The row's text is kept as it stands, leading zeros included: "00000012" stays, while "0" or
    // "abc" gives "00000000".
    const QString user_text = numeric && user > 0 ? row[3] : QStringLiteral("00000000");
    return Path(row[1], moment[0],
                time[0] + u'H' + time[1] + u'M' + time[2] + QStringLiteral("S_") + user_text +
                    QStringLiteral(".jpg"));
}

}  // namespace engine
