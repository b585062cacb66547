// Windows (WMF) and enhanced (EMF) metafiles drawn into pictures, for the map panel.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

namespace metafile {

// Whether the bytes begin as a WMF (placeable or not) or an EMF does.
bool IsMetafile(const QByteArray& data);

// The metafile drawn on white, its frame stretched to `size`; a null image when the bytes are
// no metafile or cannot be read, or `size` is empty, with the reason in `why` when given.
// The file is parsed in a bounded child process (a map file is anyone's choice, the parsers
// third-party): a parser fault there only loses the picture.
QImage Render(const QByteArray& data, QSize size, QString* why = nullptr);

}  // namespace metafile
