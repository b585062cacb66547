// Windows (WMF) and enhanced (EMF) metafiles drawn into pictures, for the map panel.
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

// The metafile drawn on white, its frame stretched to `size`; a null image when the bytes are
// no metafile or cannot be read, or `size` is empty, with the reason in `why` when given.
// The file is parsed and drawn in a bounded child process (a map file is anyone's choice, the
// parsers third-party): a fault or a file too costly to draw there only loses the picture.
// Waits for the child (at most its time), which dies with the calling thread.
QImage Render(const QByteArray& data, QSize size, QString* why = nullptr);

}  // namespace metafile
