// Debug trace: pieces are collected per thread and a line goes out when it ends in CR LF.
#pragma once

namespace qz {

// printf-style; a piece is cut at 255 characters, a line at 511. Lines go to stderr when
// QZ_LINK_TRACE is set to a value other than 0, else nowhere. Never pass secrets.
void LinkTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Where whole lines go; tests replace it. Null restores the default sink.
using LinkTraceSink = void (*)(const char* line);
void SetLinkTraceSink(LinkTraceSink sink);

}  // namespace qz
