// An EMF that is small on disk and costly to draw: one polygon of `points` corners scattered
// over a 1000 x 1000 frame, so that nearly every edge crosses every other.
#pragma once

#include <QByteArray>
#include <QtEndian>
#include <cstdint>

namespace monitortest {

inline QByteArray ScribbleEmf(int points) {
    QByteArray out;
    auto u32 = [&](quint32 v) {
        char b[4];
        qToLittleEndian(v, b);
        out.append(b, 4);
    };
    auto u16 = [&](quint16 v) {
        char b[2];
        qToLittleEndian(v, b);
        out.append(b, 2);
    };
    const quint32 polygon = 28 + 4 * static_cast<quint32>(points);
    const quint32 total = 88 + polygon + 20;
    // EMR_HEADER: bounds, frame (0.01 mm), " EMF", version, size, records, handles, no
    // description or palette, device pixels and millimetres.
    for (const quint32 v :
         {1u, 88u, 0u, 0u, 999u, 999u, 0u, 0u, 26458u, 26458u, 0x464D4520u, 0x10000u, total, 3u})
        u32(v);
    u16(1);
    u16(0);
    for (const quint32 v : {0u, 0u, 0u, 1000u, 1000u, 265u, 265u}) u32(v);
    // EMR_POLYGON16
    for (const quint32 v : {86u, polygon, 0u, 0u, 999u, 999u, static_cast<quint32>(points)}) u32(v);
    quint32 seed = 12345;
    for (int i = 0; i < 2 * points; ++i) {
        seed = seed * 1103515245u + 12345u;
        u16(static_cast<quint16>((seed >> 16) % 1000));
    }
    // EMR_EOF
    for (const quint32 v : {14u, 20u, 0u, 16u, 20u}) u32(v);
    return out;
}

}  // namespace monitortest
