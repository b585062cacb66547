/*
 * Each list is built on the first call and returned by reference to the same object afterwards.
 * Because settings are kept as indexes, the order of entries matters: inserting or reordering
 * changes the meaning of stored values.
 */
#include "value_tables.h"

namespace vmset {

const QStringList& mode_string() {
    static const QStringList t{"Ethernet", "Serial"};
    return t;
}

const QStringList& baudrate_string() {
    static const QStringList t{"9600", "19200", "38400", "57600", "115200"};
    return t;
}

const QStringList& cmostype_string() {
    static const QStringList t{"HRW562 (QL2719)", "HRK563 (WT5182)"};
    return t;
}

const QStringList& language_string() {
    static const QStringList t = [] {
        QStringList l;
        // Pads to two decimal digits, giving Language01 to Language16, at indexes 0 to 15.
        for (int i = 1; i <= 16; ++i) l << QStringLiteral("Language%1").arg(i, 2, 10, QChar('0'));
        return l;
    }();
    return t;
}

const QStringList& udisk_string() {
    static const QStringList t{"No use", "USB Disk", "SD Card"};
    return t;
}

const QStringList& touchsensor_string() {
    static const QStringList t{"No Use", "Onboard", "External"};
    return t;
}

int IndexOfNoCase(const QStringList& table, const QString& text) {
    for (int i = 0; i < table.size(); ++i)
        if (table[i].compare(text, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

}  // namespace vmset
