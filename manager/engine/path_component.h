// Names from data (controller names, list texts, dates) made fit to be one path component.
#pragma once

#include <QString>

namespace engine {

// "/", "\", ":" and control characters become "_"; an empty name, or one made of dots only
// ("." and ".." included), becomes "_".
QString CleanPathComponent(const QString& name);

}  // namespace engine
