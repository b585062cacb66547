// Windows (WMF) and enhanced (EMF) metafiles drawn into pictures, for the map panel.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include "platform/bounded_child.h"

namespace metafile {

// Whether the bytes begin as a WMF (placeable or not) or an EMF does.
bool IsMetafile(const QByteArray& data);

// Why the bytes cannot be drawn at `size` without parsing them (no metafile, records that run
// past the end, no room); empty when a child may try.
QString Refusal(const QByteArray& data, QSize size);

// A metafile being drawn in its child.
struct Drawing {
    platform::StartedChild child;
    QSize size;
    bool emf = false;
    QString refused;  // why no child was started
};

// Starts drawing, to be awaited by Finish. The child dies with the thread that starts it, so
// that is the window's thread; Finish may run on any thread.
Drawing Start(const QByteArray& data, QSize size);
// Waits for the child (at most its time) and checks its pixels: Render's answer.
QImage Finish(Drawing& drawing, QString* why = nullptr);

// The metafile drawn on white, its frame stretched to `size`; a null image when the bytes are
// no metafile or cannot be read, or `size` is empty, with the reason in `why` when given.
// The file is parsed and drawn in a bounded child process (a map file is anyone's choice, the
// parsers third-party): a fault or a file too costly to draw there only loses the picture.
QImage Render(const QByteArray& data, QSize size, QString* why = nullptr);

}  // namespace metafile
