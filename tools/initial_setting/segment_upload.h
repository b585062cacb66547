// The pieces the uploads to a connected terminal share: the bounded file read, the size
// announcement, the result frames and the segment loops (progress after each segment, from a
// file, bounded by a send buffer; or progress before each segment, from memory or from a file).
// A file is never held whole: it is read a segment at a time while it is sent.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <cstdint>

#include "operation_view.h"
#include "qzpccomm_import.h"

namespace vmset {

// At most the first `most` bytes of a regular file (all of a shorter one), or false when it
// cannot be opened or read.
bool ReadFileStart(const QString& path, qint64 most, QByteArray& data);

// A result frame; exactly_one: the result word must be 1, else any non-zero word passes.
bool UploadResult(const QzpccommApi& api, uint32_t* value = nullptr, bool exactly_one = false);
// The length as four little-endian bytes in one data frame.
bool SendLength(const QzpccommApi& api, uint32_t length);
int Percent(uint64_t part, uint64_t whole);
// The progress bar's position, 0..10000.
int Position(uint64_t part, uint64_t whole);

// Sends the first total bytes of a file open for reading in segments no larger than a send
// buffer of buffer bytes; each segment is read while the terminal takes the one before. The
// status (when show_status) and the bar follow each segment, ending at 10000. A segment size of
// 0 or beyond the buffer fails before anything is sent; a file that ends early fails.
bool SendFileSegments(const QzpccommApi& api, OperationView& view, QFile& file, uint32_t total,
                      uint32_t segment, uint32_t buffer, bool exactly_one, bool show_status);
// Sends data in segments; before each one the status (status_format with the percentage) and
// the bar show what was sent so far, so they never reach 100 %. A segment size of 0 fails.
bool SendSegmentsReportingBefore(const QzpccommApi& api, OperationView& view,
                                 const QByteArray& data, uint32_t segment,
                                 const char* status_format);
// The same for the total bytes of a file open for reading from byte `from` on, read a segment
// at a time as SendFileSegments reads them: a segment (or the whole, when shorter) beyond the
// buffer fails before anything is sent, a file that ends early fails.
bool SendFileSegmentsReportingBefore(const QzpccommApi& api, OperationView& view, QFile& file,
                                     qint64 from, uint32_t total, uint32_t segment, uint32_t buffer,
                                     const char* status_format);

}  // namespace vmset
