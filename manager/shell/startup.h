// The start-up's checks and folders, apart from its window.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>

namespace Startup {

// The working folders directly under the program folder, in the order they are created.
extern const char* const kWorkingFolders[11];

// Creates each missing working folder; returns the ones that could not be made. Existing
// folders are left as they are.
QStringList CreateWorkingFolders(const QString& program_folder);

// Database/Database.MDB under the program folder, any letter case, whatever the database type.
bool DatabaseFilePresent(const QString& program_folder);

// logo.jpg of the program folder (any letter case); empty when there is none.
QString LogoFile(const QString& program_folder);

// The start-up row of the communication type: "Serial" for 0, "Tcp/Ip" for 1, else empty.
QString CommunicationTypeText(int16_t is_comm_type_tcpip);

}  // namespace Startup
