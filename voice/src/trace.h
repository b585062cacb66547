// The door phone's debug texts: pieces are collected and a line goes out when it ends in CR LF.
#pragma once

namespace voip {

// printf-style, each piece cut at 255 characters. Lines go to stderr when QZ_VOIP_TRACE is set
// to a value other than 0, else nowhere.
void VoipTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Where whole lines go; tests replace it. Null restores the default sink.
using VoipTraceSink = void (*)(const char* line);
void SetVoipTraceSink(VoipTraceSink sink);

}  // namespace voip
