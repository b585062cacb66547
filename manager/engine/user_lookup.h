// The user search of the record decoders through an index over UserTable's UserID column,
// so that a busy controller does not cost a scan of up to 32767 users per record.
#pragma once

#include <QString>

namespace engine {

// The first index 1 to UserTableCount whose UserID equals id exactly, 0 when none does.
int FindUser(const QString& id);

}  // namespace engine
