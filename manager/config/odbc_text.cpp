/*
 * Braces a connection value that holds a semicolon, brace or equals sign, or has outer white
 * space: a;b} becomes {a;b}}}.
 */
#include "config/odbc_text.h"

namespace OdbcText {

QString Value(const QString& value) {
    const bool plain = !value.contains(u';') && !value.contains(u'}') && !value.contains(u'{') &&
                       !value.contains(u'=') && value.trimmed() == value;
    if (plain) return value;
    QString braced = value;
    braced.replace(QStringLiteral("}"), QStringLiteral("}}"));
    return u'{' + braced + u'}';
}

}  // namespace OdbcText
