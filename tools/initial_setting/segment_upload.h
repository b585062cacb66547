// The pieces the uploads to a connected terminal share: the file read, the size announcement,
// the result frames and the segment loops (progress after each segment, bounded by a send
// buffer, from memory or from a file, or progress before each segment).
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <cstdint>

#include "operation_view.h"
#include "qzpccomm_import.h"

namespace vmset {

// The whole of a regular file whose length fits four bytes, or false when it cannot be read
// whole.
bool ReadWholeFile(const QString& path, QByteArray& data);

// A result frame; exactly_one: the result word must be 1, else any non-zero word passes.
bool UploadResult(const QzpccommApi& api, uint32_t* value = nullptr, bool exactly_one = false);
// The length as four little-endian bytes in one data frame.
bool SendLength(const QzpccommApi& api, uint32_t length);
int Percent(uint64_t part, uint64_t whole);
// The progress bar's position, 0..10000.
int Position(uint64_t part, uint64_t whole);

// Sends data in segments no larger than a send buffer of buffer bytes; the status (when
// show_status) and the bar follow each segment, ending at 10000. A segment size of 0 or beyond
// the buffer fails before anything is sent.
bool SendBufferedSegments(const QzpccommApi& api, OperationView& view, const QByteArray& data,
                          uint32_t segment, uint32_t buffer, bool exactly_one, bool show_status);
// The same for the first total bytes of a file open for reading; each segment is read while the
// terminal takes the one before. A file that ends early fails.
bool SendFileSegments(const QzpccommApi& api, OperationView& view, QFile& file, uint32_t total,
                      uint32_t segment, uint32_t buffer, bool exactly_one, bool show_status);
// Sends data in segments; before each one the status (status_format with the percentage) and
// the bar show what was sent so far, so they never reach 100 %. A segment size of 0 fails.
bool SendSegmentsReportingBefore(const QzpccommApi& api, OperationView& view,
                                 const QByteArray& data, uint32_t segment,
                                 const char* status_format);

}  // namespace vmset
