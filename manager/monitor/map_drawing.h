// A map file drawn at a box's size in a bounded child process: a metafile through metafile.h, a
// picture through Qt's image readers. A map file is anyone's choice and the parsers are
// third-party, so a fault, a file too costly to draw or a decoder that runs on only loses the
// picture; the program pays for the pixels alone.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

namespace map_drawing {

// A file that takes the child longer to draw or decode is no map. A picture as large as Qt
// decodes takes well under a second; the longer time leaves room for a slow machine.
constexpr int kMetafileTimeMs = 3000;
constexpr int kPictureTimeMs = 6000;

// The map drawn on white, stretched to `size`; a null image when it cannot be, with the reason
// in `why` when given. A metafile that fails its record checks starts no child. The bytes are
// let go once the child has its copy; waits for the child (at most its time), which dies with
// the calling thread.
QImage DrawMap(QByteArray data, QSize size, QString* why = nullptr);

// In the drawing child: draws and exits. In the program, returns at once. Called first thing in
// main (the program's, and that of every test or tool that draws maps), before anything of the
// program is set up.
void RunIfDrawingChild();

}  // namespace map_drawing
