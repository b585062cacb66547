/*
 * Keeps the numbered texts of the program and fills them in layers: SetDefaultLanguage writes the
 * built-in texts, and LoadLanguageFile then overwrites only the entries that a language file
 * supplies. The order matters, as writing the built-in texts last would undo the file.
 * LoadStartupLanguage turns the setting into a file name, finds the file and loads it, while Qt's
 * own button texts go through a separate translator. A missing or unreadable language file is
 * shown in a box, and the table keeps the texts it has.
 */
#include "config/mod_languagetable.h"

#include <QCoreApplication>
#include <QFile>
#include <QLibraryInfo>
#include <QStringList>
#include <QTranslator>
#include <memory>

#include "config/language_file.h"
#include "config/message_box.h"
#include "config/program_folder.h"
#include "config/program_values.h"
#include "config/regular_file.h"
#include "config/settings_file.h"

namespace Mod_LanguageTable {

namespace {

constexpr qsizetype kWarningsShown = 10;

void ShowFileError(const QString& description) {
    ShowMessage(QStringLiteral("[ERROR in MultiLanguage File](") + description + u')',
                QStringLiteral("ERROR"));
}

}  // namespace

Table& LanguageTable() {
    static Table table;
    return table;
}

// There is no range check: n must be an index of the table.
QString Text(int n) {
    return LanguageTable()[static_cast<size_t>(n)];
}

QString& LanguageFileName() {
    static QString name;
    return name;
}

namespace {

// Owns the translator, since Qt keeps only a pointer to an installed one; null while no
// translation is loaded.
std::unique_ptr<QTranslator>& QtTranslation() {
    static std::unique_ptr<QTranslator> translator;
    return translator;
}

const program_values::OnReset kLanguageReset([] {
    // Emptied first because the built-in texts stop at kBuiltInLast; entries that a language file
    // set above it would otherwise stay.
    LanguageTable() = {};
    LanguageFileName().clear();
    SetDefaultLanguage();
    LoadQtTranslation(0);
});
}  // namespace

void SetDefaultLanguage(Table& table) {
    for (int i = 1; i <= LanguageTexts::kBuiltInLast; ++i) {
        table[i] = QString::fromUtf8(LanguageTexts::kBuiltIn[i]);
    }
}

bool LoadLanguageFile(const QString& path, Table& table) {
    QFile file(path);
    if (!OpenRegularFile(file, QIODevice::ReadOnly)) {
        ShowFileError(QStringLiteral("cannot open ") + path);
        return false;
    }
    const QByteArray bytes = file.readAll();
    // readAll returns what it got even after an error, so this check comes before the table is
    // touched.
    if (file.error() != QFileDevice::NoError) {
        ShowFileError(QStringLiteral("cannot read ") + path);
        return false;
    }
    const LanguageFile::Result result =
        LanguageFile::Parse(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())),
                            SettingsFile::kLegacyCodepage);
    for (const LanguageFile::Entry& e : result.entries) {
        table[e.index] = QString::fromStdString(e.text);
    }
    if (!result.warnings.empty()) {
        QStringList shown;
        for (const std::string& w : result.warnings) {
            if (shown.size() == kWarningsShown) break;
            shown << QString::fromStdString(w);
        }
        QString description = shown.join(QStringLiteral("; "));
        // With 13 warnings the box lists 10 and adds "; 3 more".
        const auto more = static_cast<qsizetype>(result.warnings.size()) - shown.size();
        if (more > 0) description += QStringLiteral("; %1 more").arg(more);
        ShowFileError(description + QStringLiteral("; these lines keep their built-in texts"));
    }
    return true;
}

QString fnc_TranslateEventName(const QString& name, const Table& table) {
    static const struct {
        const char* name;
        int text;
    } kNames[] = {{"Granted", 1},        {"Denied", 2},
                  {"UserEnroll", 53},    {"UserDelete", 54},
                  {"SettingChange", 40}, {"Operating", 5},
                  {"Alarm", 7},          {"Start", 26},
                  {"No Response", 8},    {"Unknown Event Data", 9}};
    for (const auto& n : kNames) {
        // The match is exact, letter case included: "Granted" gives entry 1, while "granted" comes
        // back as it is.
        if (name == QLatin1String(n.name)) return table[n.text];
    }
    return name;
}

QString LanguageFileFor(int language) {
    switch (language) {
        case 1:
            return QStringLiteral("LANGUAGE_KOR.TXT");
        case 2:
            return QStringLiteral("LANGUAGE_USER.TXT");
        default:
            return QStringLiteral("LANGUAGE_ENG.TXT");
    }
}

QString LanguageDisplayName(int language) {
    switch (language) {
        case 1:
            return QStringLiteral("Korean");
        case 2:
            return QStringLiteral("User define");
        default:
            return QStringLiteral("English");
    }
}

QString FindLanguageFile(const QString& name) {
    const QString path = ProgramFolder::FindNoCase(
        ProgramFolder::Join(ProgramFolder::Get(), QStringLiteral("MultiLanguage")), name);
    // The path counts only if something exists there; otherwise the caller gets the empty text
    // that LoadStartupLanguage tests for.
    return QFile::exists(path) ? path : QString();
}

bool LoadQtTranslation(int language) {
    std::unique_ptr<QTranslator>& installed = QtTranslation();
    // The previous translation goes first, so a call with a language other than 1 ends with Qt's
    // English texts.
    if (installed) {
        QCoreApplication::removeTranslator(installed.get());
        installed.reset();
    }
    if (language != 1) return true;
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(QStringLiteral("qtbase_ko"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return false;
    if (QCoreApplication::instance()) QCoreApplication::installTranslator(translator.get());
    installed = std::move(translator);
    return true;
}

void LoadStartupLanguage(int language, Table& table) {
    LoadQtTranslation(language);
    LanguageFileName() = LanguageFileFor(language);
    const QString path = FindLanguageFile(LanguageFileName());
    if (path.isEmpty()) {
        ShowMessage(QStringLiteral("[ERROR] No Language file, Please Re-Setup"),
                    QStringLiteral("ERROR"));
        return;
    }
    // The result is not needed here: on a failure LoadLanguageFile has shown its own box and left
    // the table as it was.
    LoadLanguageFile(path, table);
}

}  // namespace Mod_LanguageTable
