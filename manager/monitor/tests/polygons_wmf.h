// A WMF that is large on disk and costly to draw: `count` four-corner polygons scattered over a
// 1000 x 1000 frame (24 bytes a polygon, so a million of them make 24 MB).
#pragma once

#include <QByteArray>
#include <QtEndian>
#include <initializer_list>

namespace monitortest {

inline QByteArray PolygonsWmf(int count) {
    auto put32 = [](QByteArray& out, quint32 v) {
        char b[4];
        qToLittleEndian(v, b);
        out.append(b, 4);
    };
    auto put16 = [](QByteArray& out, quint16 v) {
        char b[2];
        qToLittleEndian(v, b);
        out.append(b, 2);
    };
    QByteArray body;
    body.reserve(static_cast<qsizetype>(count) * 24 + 32);
    auto record = [&](quint16 function, std::initializer_list<qint16> params) {
        put32(body, 3 + static_cast<quint32>(params.size()));
        put16(body, function);
        for (const qint16 p : params) put16(body, static_cast<quint16>(p));
    };
    record(0x020B, {0, 0});        // META_SETWINDOWORG
    record(0x020C, {1000, 1000});  // META_SETWINDOWEXT
    quint32 seed = 12345;
    auto next = [&] {
        seed = seed * 1103515245u + 12345u;
        return static_cast<qint16>((seed >> 16) % 1000);
    };
    for (int i = 0; i < count; ++i)
        record(0x0324, {4, next(), next(), next(), next(), next(), next(), next(), next()});
    record(0x0000, {});  // META_EOF
    // The placeable header (key, no handle, frame, 96 units an inch, checksum), then the
    // metafile header: on disk, 9 words, version 3, size in words, no objects, largest record.
    QByteArray out;
    put32(out, 0x9AC6CDD7);
    put16(out, 0);
    for (const quint16 v : {0, 0, 1000, 1000, 96}) put16(out, v);
    put32(out, 0);
    quint16 checksum = 0;
    for (int at = 0; at < 20; at += 2) checksum ^= qFromLittleEndian<quint16>(out.constData() + at);
    put16(out, checksum);
    put16(out, 1);
    put16(out, 9);
    put16(out, 0x0300);
    put32(out, static_cast<quint32>(18 + body.size()) / 2);
    put16(out, 0);
    put32(out, 12);
    put16(out, 0);
    return out + body;
}

}  // namespace monitortest
