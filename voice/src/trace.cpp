// The door phone's debug texts.
#include "trace.h"

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace voip {

namespace {

// Collects formatted pieces from any thread in one shared buffer and hands each finished line to a
// replaceable sink, by default stderr. The environment switch is read once, at the first line that
// reaches the default sink, so later changes have no effect.
void StderrSink(const char* line) {
    static const bool enabled = [] {
        const char* v = std::getenv("QZ_VOIP_TRACE");
        return v && *v && std::strcmp(v, "0") != 0;
    }();
    if (enabled) std::fprintf(stderr, "%s\n", line);
}

std::atomic<VoipTraceSink> g_sink{&StderrSink};
std::mutex g_lineLock;
char g_line[1024];
size_t g_used = 0;

}  // namespace

void SetVoipTraceSink(VoipTraceSink sink) {
    g_sink.store(sink ? sink : &StderrSink);
}

void VoipTrace(const char* format, ...) {
    char piece[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(piece, sizeof piece, format, args);
    va_end(args);

    std::lock_guard lock(g_lineLock);
    const size_t n = std::strlen(piece);
    // One byte stays free for the terminator: with 1000 bytes used, at most 23 more fit.
    const size_t take = std::min(n, sizeof g_line - 1 - g_used);
    std::memcpy(g_line + g_used, piece, take);
    g_used += take;
    g_line[g_used] = '\0';
    // A line that outgrew the buffer goes out cut rather than stay stuck.
    const bool ends = n >= 2 && piece[n - 2] == '\r' && piece[n - 1] == '\n';
    if (ends || g_used == sizeof g_line - 1) {
        if (g_used >= 2 && g_line[g_used - 2] == '\r' && g_line[g_used - 1] == '\n')
            g_line[g_used - 2] = '\0';
        // The sink runs under g_lineLock, so it must not call VoipTrace, and it must not keep the
        // pointer, as the buffer is reused.
        g_sink.load()(g_line);
        g_used = 0;
        g_line[0] = '\0';
    }
}

}  // namespace voip
