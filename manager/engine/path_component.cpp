/*
 * Replaces unfit characters one for one, so two names can meet: "a:b" and "a/b" both give "a_b".
 */
#include "engine/path_component.h"

namespace engine {

QString CleanPathComponent(const QString& name) {
    QString clean = name;
    // Stays true for an empty name.
    bool dotsOnly = true;
    for (QChar& c : clean) {
        if (c == u'/' || c == u'\\' || c == u':' || c.unicode() < 0x20 || c.unicode() == 0x7F)
            c = u'_';
        if (c != u'.') dotsOnly = false;
    }
    return dotsOnly ? QStringLiteral("_") : clean;
}

}  // namespace engine
