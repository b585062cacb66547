#include "trace.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace qz {

namespace {

void StderrSink(const char* line) {
    static const bool enabled = [] {
        const char* v = std::getenv("QZ_LINK_TRACE");
        return v && *v && std::strcmp(v, "0") != 0;
    }();
    if (enabled) std::fprintf(stderr, "%s\n", line);
}

std::atomic<LinkTraceSink> g_sink{&StderrSink};

}  // namespace

void SetLinkTraceSink(LinkTraceSink sink) {
    g_sink.store(sink ? sink : &StderrSink);
}

void LinkTrace(const char* format, ...) {
    thread_local char line[512];
    thread_local size_t used = 0;

    char piece[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(piece, sizeof piece, format, args);
    va_end(args);

    const size_t n = std::strlen(piece);
    const size_t room = sizeof line - 1 - used;
    const size_t take = n < room ? n : room;
    std::memcpy(line + used, piece, take);
    used += take;
    line[used] = '\0';
    const auto endsLine = [](const char* s, size_t len) {
        return len >= 2 && s[len - 2] == '\r' && s[len - 1] == '\n';
    };
    // A full line still goes out, cut, when its CR LF did not fit; else the thread's trace
    // would stay stuck on it.
    if (endsLine(line, used) || endsLine(piece, n)) {
        if (endsLine(line, used)) line[used - 2] = '\0';
        g_sink.load()(line);
        used = 0;
        line[0] = '\0';
    }
}

}  // namespace qz
