// The one table of Setup.INI: every key with its section, its field, its default and how it is
// read and written.
#pragma once

#include <QString>
#include <functional>
#include <vector>

#include "config/setup_config.h"

enum class SetupWriter {
    None,          // read only: LoadSetup reads it, no routine writes it
    SaveSetup,     // written by SaveSetup, at its save_rank
    SaveMapSetup,  // the maps, written by SaveMapSetup in table order
};

struct SetupKey {
    QString section;
    QString key;
    SetupWriter writer = SetupWriter::None;
    int save_rank = 0;    // SaveSetup writes its keys by ascending rank
    bool secret = false;  // stored in the protected form; held plain in memory
    // Sets the field from the file's text: its default when the text is empty or cannot be
    // converted.
    std::function<void(SetupConfig&, const QString&)> load;
    // The field's text as the file holds it (secrets still plain).
    std::function<QString(const SetupConfig&)> save;
};

// All keys, in the order in which LoadSetup reads them.
const std::vector<SetupKey>& SetupKeys();

// "DRIVER={SQL SERVER};SERVER=..." from the five integration fields, values quoted so that none
// of them can add attributes.
QString IntegrationConnectionText(const SetupConfig& config);
// The same from host, database, login, password and port ("0", empty or not all digits: none).
QString IntegrationConnectionText(const QString& ip, const QString& db, const QString& id,
                                  const QString& pw, const QString& port);
