// A stand-in for the fingerprint engine library: one entry point "fp", scripted by the file
// that RAVIX_ENGINE_SCRIPT names (read when the engine is opened), with a journal of calls.
// Script lines:
//   probes V...            probe values of command 62 in turn; when they run out, -1
//   image-fill G           every pixel of the captured image (default: a diagonal gradient)
//   image-file PATH        the captured image: 65,536 raw grey bytes, top row first
//   feature-fill B         bytes of an extracted feature (command 64)
//   merged-fill B          bytes of the merged template (command 35)
//   fail COMMAND RESULT [N]  the command answers RESULT (at its Nth call only, when given)
//   journal PATH           each call appended as "command p2"
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr size_t kImageSize = 256 * 256;
constexpr size_t kTemplateSize = 1404;

struct Failure {
    int result = 0;
    int call = 0;  // 0: every call
};

struct Engine {
    std::mutex mu;
    std::deque<int> probes;
    int imageFill = -1;
    std::vector<uint8_t> image;  // from image-file; empty: the fill or the gradient
    int featureFill = 0x21, mergedFill = 0x42;
    std::map<int, Failure> failures;
    std::map<int, int> calls;
    std::string journal;

    void Load() {
        probes.clear();
        failures.clear();
        calls.clear();
        image.clear();
        // Every open starts from the script alone, not from an earlier one's settings.
        imageFill = -1;
        featureFill = 0x21;
        mergedFill = 0x42;
        journal.clear();
        const char* path = std::getenv("RAVIX_ENGINE_SCRIPT");
        std::ifstream in(path ? path : "");
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream words(line);
            std::string key;
            words >> key;
            if (key == "probes") {
                for (int v; words >> v;) probes.push_back(v);
            } else if (key == "image-fill") {
                words >> imageFill;
            } else if (key == "image-file") {
                std::string file;
                words >> file;
                std::ifstream raw(file, std::ios::binary);
                image.assign(kImageSize, 0);
                raw.read(reinterpret_cast<char*>(image.data()), kImageSize);
            } else if (key == "feature-fill") {
                words >> featureFill;
            } else if (key == "merged-fill") {
                words >> mergedFill;
            } else if (key == "fail") {
                int command = 0;
                Failure f;
                words >> command >> f.result >> f.call;
                failures[command] = f;
            } else if (key == "journal") {
                words >> journal;
            }
        }
    }
};

Engine g_engine;

}  // namespace

extern "C" __attribute__((visibility("default"))) int fp(int32_t command, intptr_t p1, intptr_t p2,
                                                         intptr_t) {
    Engine& e = g_engine;
    std::lock_guard lock(e.mu);
    if (command == 1) e.Load();
    if (!e.journal.empty()) std::ofstream(e.journal, std::ios::app) << command << ' ' << p2 << '\n';
    const int call = ++e.calls[command];
    if (auto f = e.failures.find(command);
        f != e.failures.end() && (f->second.call == 0 || f->second.call == call))
        return f->second.result;
    auto* buffer = reinterpret_cast<uint8_t*>(p1);
    switch (command) {
        case 62: {
            if (e.probes.empty()) return -1;
            const int v = e.probes.front();
            e.probes.pop_front();
            return v;
        }
        case 63:
            if (!e.image.empty()) {
                std::copy(e.image.begin(), e.image.end(), buffer);
                return 0;
            }
            for (size_t i = 0; i < kImageSize; ++i)
                buffer[i] =
                    static_cast<uint8_t>(e.imageFill >= 0 ? e.imageFill : (i / 256 + i % 256) / 2);
            return 0;
        case 64:
            for (size_t i = 0; i < kTemplateSize; ++i)
                buffer[i] = static_cast<uint8_t>(e.featureFill);
            return 0;
        case 35:
            for (size_t i = 0; i < kTemplateSize; ++i)
                buffer[i] = static_cast<uint8_t>(e.mergedFill);
            return 0;
        default:
            return 0;
    }
}
