// Windows (WMF) and enhanced (EMF) metafiles drawn into pictures, for the map panel: the
// record checks the program makes, and the drawing that only the map drawing child does
// (map_drawing.h).
#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

namespace metafile {

// IsMetafile reads no more than this many first bytes of a file.
constexpr int kSignatureBytes = 44;

// Whether the bytes begin as a WMF (placeable or not) or an EMF does.
bool IsMetafile(const QByteArray& data);

// Why the bytes cannot be drawn at `size` without parsing them (no metafile, records that run
// past the end, no room); empty when a child may try.
QString Refusal(const QByteArray& data, QSize size);

// The metafile drawn on white, its frame stretched to `size`, in RGB32; a null image when it
// cannot be. Only in the map drawing child, with an application object: the parsers are
// third-party and trust what Refusal checks.
QImage Draw(const QByteArray& data, QSize size);

}  // namespace metafile
