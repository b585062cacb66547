// The pictures fetched from a terminal into the one image buffer (finger images, the Lumidigm
// sensor image and the screen), the trigger query, and the ping that makes the terminal
// capture its screen.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>

#include "fp_bitmap.h"
#include "platform/icmp_echo.h"
#include "qzpccomm_import.h"

namespace vmset {

constexpr int kCapturePingTimeoutMs = 5000;

// gImageData and gImageType: the last picture and its row of gBitmapDescriptor (0: none).
struct ImageBuffer {
    QByteArray gImageData = QByteArray(kImageBufferSize, '\0');
    int gImageType = 0;
    QByteArray Picture() const;  // the picture's own bytes
};

int DoGetImageTrigger(const QzpccommApi& api, int& trigger);
// Each fills the buffer and sets its type on success; a failure leaves the last picture.
int DoGetImage(const QzpccommApi& api, int trigger, ImageBuffer& image);
int DoGetImage256(const QzpccommApi& api, int trigger, ImageBuffer& image);
int DoGetImageLumidigm(const QzpccommApi& api, int trigger, ImageBuffer& image);
int DoGetLCDImage(const QzpccommApi& api, ImageBuffer& image);

// One echo of "PING TEST" to the address text, answered on another thread; 1 when it was
// answered. An address text that names no IPv4 address fails without a ping.
int CaptureCurrentScreen(platform::IcmpEchoer& echoer, const QString& address_text);

}  // namespace vmset
