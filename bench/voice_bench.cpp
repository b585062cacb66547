// Door-phone costs, measured in one run and printed as ratios:
//   audio       25 minutes of sound through the capture processing (stereo to mono, 44.1 to
//               8 kHz, mu-law) and the playback processing (mu-law, 8 to 44.1 kHz, stereo),
//               block by block, against a plain in-memory pass of the same steps on the same
//               sound, taken beside it in each round; target: at most 1.5 times the plain pass
//   idle CPU    the library's threads' CPU time over 10 s without a call, as a share of wall
//               time; target at most 1%
//   call CPU    the same over 10 s of a call with voice both ways; target at most 3%; once on
//               the fake card and once on the paced test card through ALSA, which keeps real
//               time as hardware does (the worker and the two device threads)
//   floor       a bare thread that only waits in poll() 10 ms at a time, as the worker must at
//               least; what this machine charges for the wake-ups alone
#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "audio_path.h"
#include "platform/fake_audio.h"
#include "testing/fake_door_station.h"
#include "timing.h"
#include "voice_plain_pass.h"
#include "worker.h"

namespace {

using bench::Clock;
using bench::Seconds;
using namespace std::chrono_literals;

constexpr int kAudioMinutes = 25;
constexpr int kBlocks = kAudioMinutes * 60 * 1000 / 150;
constexpr int kCpuSeconds = 10;

std::vector<int16_t> ToneBlock(int n) {
    std::vector<int16_t> b(platform::kAudioBlockSamples);
    for (int i = 0; i < platform::kAudioBlockFrames; ++i) {
        const double t = (n * platform::kAudioBlockFrames + i) / 44100.0;
        b[2 * i] = static_cast<int16_t>(8000 * std::sin(2 * M_PI * 440 * t));
        b[2 * i + 1] = static_cast<int16_t>(6000 * std::sin(2 * M_PI * 660 * t));
    }
    return b;
}

constexpr int kAudioRounds = 5;

double OurAudioSeconds() {
    voip::AudioPath a;
    const std::vector<int16_t> in = ToneBlock(0);
    std::vector<int16_t> out(platform::kAudioBlockSamples);
    const auto start = Clock::now();
    for (int n = 0; n < kBlocks; ++n) {
        voip::voip_capture_block(a, in.data());
        a.receiveBlock = a.sendBlock;
        voip::voip_playback_block(a, out.data());
    }
    return Seconds(start);
}

double PlainAudioSeconds() {
    bench::PlainAudioPass plain;
    const std::vector<int16_t> in = ToneBlock(0);
    std::vector<int16_t> out(platform::kAudioBlockSamples);
    const auto start = Clock::now();
    for (int n = 0; n < kBlocks; ++n) plain.Block(in.data(), out.data());
    return Seconds(start);
}

// Whether the plain pass gives the door phone's samples, both ways, over a few blocks of a
// changing sound: then it does the same work.
bool PlainPassMatches() {
    voip::AudioPath a;
    bench::PlainAudioPass plain;
    std::vector<int16_t> ours(platform::kAudioBlockSamples), theirs(ours.size());
    for (int n = 0; n < 20; ++n) {
        const std::vector<int16_t> in = ToneBlock(n);
        voip::voip_capture_block(a, in.data());
        a.receiveBlock = a.sendBlock;
        voip::voip_playback_block(a, ours.data());
        plain.Block(in.data(), theirs.data());
        if (ours != theirs) return false;
    }
    return true;
}

// Time on a CPU of the threads named "qzvoip" (the worker and the device threads it starts,
// which inherit its name), in seconds, from the scheduler's own count (tick-sampled utime would
// overcount a thread that wakes with the tick).
double WorkerCpuSeconds() {
    DIR* d = opendir("/proc/self/task");
    if (!d) return -1;
    double total = 0;
    while (dirent* e = readdir(d)) {
        const std::string task = std::string("/proc/self/task/") + e->d_name;
        std::ifstream comm(task + "/comm");
        std::string name;
        if (!std::getline(comm, name) || name != "qzvoip") continue;
        std::ifstream stat(task + "/schedstat");
        double ns = 0;
        if (stat >> ns) total += ns / 1e9;
    }
    closedir(d);
    return total;
}

double BareWakeShare() {
    std::atomic<bool> stop{false};
    std::atomic<pid_t> tid{0};
    std::thread t([&] {
        tid = static_cast<pid_t>(syscall(SYS_gettid));
        while (!stop) {
            pollfd p{-1, 0, 0};
            poll(&p, 1, 10);
        }
    });
    while (!tid) std::this_thread::sleep_for(1ms);
    const auto ran = [&] {
        std::ifstream f("/proc/self/task/" + std::to_string(tid.load()) + "/schedstat");
        double ns = 0;
        f >> ns;
        return ns / 1e9;
    };
    const double cpu0 = ran();
    const auto start = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(kCpuSeconds));
    const double share = (ran() - cpu0) / Seconds(start);
    stop = true;
    t.join();
    return share;
}

double CpuShare(const std::function<void()>& during) {
    const double cpu0 = WorkerCpuSeconds();
    const auto start = Clock::now();
    during();
    return (WorkerCpuSeconds() - cpu0) / Seconds(start);
}

// 10 s of a call with voice both ways from a station on 127.0.0.5; the CPU share, or -1 when
// the call did not come up.
double CallCpuShare() {
    fake::FakeDoorStation station("127.0.0.5");
    station.Target("127.0.0.1", 25060, 25004);
    station.Send(0xB3);
    station.StartAlive(20);
    fake::FakeDoorStation::WaitFor([] { return voip::ServiceState() == 5; }, 5000ms);
    voip::ServiceSignal(0);
    fake::FakeDoorStation::WaitFor([&] { return station.Count(0xC8) > 0; }, 5000ms);
    station.Send(0xC9);
    station.StopAlive();
    station.StartVoice(std::vector<uint8_t>(1200, 0xE0), kCpuSeconds * 10);
    if (!fake::FakeDoorStation::WaitFor([] { return voip::ServiceState() == 1; }, 5000ms))
        return -1;
    const double call =
        CpuShare([] { std::this_thread::sleep_for(std::chrono::seconds(kCpuSeconds)); });
    const bool talking = voip::ServiceState() == 1;
    station.StopVoice();
    return talking ? call : -1;
}

void PrintCall(const char* card, double share) {
    if (share < 0)
        std::printf("call CPU on %s: the call did not last\n", card);
    else
        std::printf("call CPU on %s: %.3f%% of wall time (target <= 3%%)\n", card, share * 100);
}

#ifdef PACED_CARD_MODULE
// The paced card in dir, capturing the bench's tone; selected through XDG_CONFIG_HOME.
void UsePacedCard(const std::string& dir) {
    const std::vector<int16_t> tone = ToneBlock(0);
    std::ofstream(dir + "/capture.raw", std::ios::binary)
        .write(reinterpret_cast<const char*>(tone.data()),
               static_cast<std::streamsize>(platform::kAudioBlockBytes));
    std::system(("mkdir -p " + dir + "/alsa").c_str());
    std::ofstream(dir + "/alsa/asoundrc")
        << "pcm_type.paced { lib \"" PACED_CARD_MODULE "\" }\n"
        << "pcm.paced { type paced capture_file \"" << dir << "/capture.raw\" playback_file \""
        << dir << "/played.raw\" }\n";
    setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
}
#endif

}  // namespace

int main() {
    if (!PlainPassMatches()) {
        std::printf("the plain pass does not give the door phone's samples\n");
        return 1;
    }
    // The two in turn, the order changing every round, so that a busy spell hits both alike.
    bench::Paired audio;
    for (int round = 0; round < kAudioRounds; ++round) {
        double ours, plain;
        if (round % 2 == 0) {
            ours = OurAudioSeconds();
            plain = PlainAudioSeconds();
        } else {
            plain = PlainAudioSeconds();
            ours = OurAudioSeconds();
        }
        audio.Add(ours, plain);
    }
    std::printf(
        "baseline: a plain in-memory pass of the same steps on the same sound, 150 ms blocks "
        "(stereo to mono, the same 12-tap resample to 8 kHz, mu-law out and back, resample back, "
        "mono to stereo), giving the same samples\n");
    std::printf(
        "audio: %d min processed in %.3f s, plain pass %.3f s (best rounds), ratio %.3f (median "
        "of %d rounds, each against the plain pass beside it, %.3f-%.3f; target <= 1.5)\n",
        kAudioMinutes, audio.BestMeasured(), audio.BestBaseline(), audio.Ratio(), audio.Rounds(),
        audio.LowestRatio(), audio.HighestRatio());

    std::printf("floor: a bare 10 ms poll() loop takes %.3f%% of wall time here\n",
                BareWakeShare() * 100);

    setenv("QZ_VOIP_BIND", "127.0.0.1", 1);
    setenv("QZ_VOIP_SIGNAL_PORT", "25060", 1);
    setenv("QZ_VOIP_RTP_PORT", "25004", 1);
    setenv("QZ_VOIP_RTCP_PORT", "25005", 1);
    voip::StartOptions o;
    o.makeAudio = [] {
        platform::FakeAudioOptions a;
        a.clock = voip::MonotonicTickMs;
        a.signal = ToneBlock(0);
        return std::make_unique<platform::FakeAudioDevice>(std::move(a));
    };
    if (voip::ServiceInit(o) != 1) {
        std::printf("door phone did not start\n");
        return 1;
    }
    const double idle =
        CpuShare([] { std::this_thread::sleep_for(std::chrono::seconds(kCpuSeconds)); });
    std::printf("idle CPU: %.3f%% of wall time (target <= 1%%)\n", idle * 100);

    PrintCall("the fake card", CallCpuShare());
    voip::ServiceDeinit();

#ifdef PACED_CARD_MODULE
    char cardDir[] = "/tmp/voice_bench_card_XXXXXX";
    if (!mkdtemp(cardDir)) return 1;
    UsePacedCard(cardDir);
    o.makeAudio = [] { return platform::MakeAlsaAudioDevice("paced"); };
    if (voip::ServiceInit(o) == 1)
        PrintCall("the paced card", CallCpuShare());
    else
        std::printf("door phone did not start on the paced card: %s\n", voip::ServiceStatus());
    voip::ServiceDeinit();
    std::system((std::string("rm -rf ") + cardDir).c_str());
#else
    std::printf("call CPU on the paced card: not measured (no paced test card in this build)\n");
#endif
    return 0;
}
