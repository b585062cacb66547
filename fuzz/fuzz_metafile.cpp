// The map panel's metafile path on files of any shape: the record checks, the child that runs
// libwmf or libemf2svg, and the reading of what the child hands back. The program must live
// through every file, and a picture it gets is always the size asked for.
#include <QByteArray>
#include <QGuiApplication>
#include <QImage>
#include <cstddef>
#include <cstdint>

#include "monitor/map_drawing.h"
#include "monitor/metafile.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    map_drawing::RunIfDrawingChild();
    // Qt SVG draws text through the font database, which needs an application object.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray file(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    if (!metafile::IsMetafile(file)) return 0;  // pictures are Qt's readers' own
    const QSize box(160, 120);
    QString why;
    const QImage picture = map_drawing::DrawMap(file, box, &why);
    if (!picture.isNull() && picture.size() != box) __builtin_trap();
    if (picture.isNull() && why.isEmpty()) __builtin_trap();
    return 0;
}
