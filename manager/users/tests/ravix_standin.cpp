// A stand-in for the enrolment program: appends its arguments and working folder to
// "ravix_calls.txt" beside its own file, writes one finger's template record for the user
// named by the argument into "FingerTemplete", then runs until it is ended.
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "templates/template_file.h"

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    const fs::path self = fs::read_symlink("/proc/self/exe");
    const fs::path folder = self.parent_path();
    {
        // One line per start: program name, process id, working folder, then each argument,
        // tab-separated.
        std::ofstream calls(folder / "ravix_calls.txt", std::ios::app);
        calls << self.filename().string() << '\t' << ::getpid() << '\t'
              << fs::current_path().string();
        for (int i = 1; i < argc; ++i) calls << '\t' << argv[i];
        calls << '\n';
    }
    const std::string argument = argc > 1 ? argv[1] : std::string();
    uint32_t user = 0;
    for (char c : argument) {
        if (c < '0' || c > '9') break;
        user = user * 10 + static_cast<uint32_t>(c - '0');
    }
    if (user == 0) {
        std::fprintf(stderr, "Input user ID and restart\n");
        return 1;
    }
    // A template made from the user number, so a test can tell users' templates apart.
    std::array<uint8_t, TemplateFile::kTemplateSize> bytes{};
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>((user + i * 7) & 0xFF);
    const auto path =
        TemplateFile::TemplateFilePath(folder, TemplateFile::Finger::First, std::to_string(user));
    if (!path) return 1;
    fs::create_directories(path->parent_path());
    if (!TemplateFile::WriteTemplateFile(*path, TemplateFile::BuildTemplateRecord(bytes))) return 1;
    // Until ended; never longer than a test could need.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    while (std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return 0;
}
