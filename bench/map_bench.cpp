// The window's longest wait while the map panel draws maps, printed per kind of map:
//   an EMF of one 10,000-point polygon (it takes the child all its time), an EMF of 40 embedded
//   5000 x 5000 PNGs, a WMF of 1,000,000 polygons (24 MB), a 6000 x 5000 PNG, and two small
//   maps bound to two controllers' doors with events alternating between them every 20 ms;
//   each round switches the panel to the map at a size not drawn before (so that a job draws
//   it) and times a 5 ms timer of the window until the drawing ends, beside a round of the same
//   length with a PNG map on display and nothing to draw, first before and then after the
//   round in turn. Each round's longest gap is set against the baseline round beside it, so
//   that what the machine itself stalls is not laid on the panel: printed are the round whose
//   gap exceeds its baseline's most, with both gaps, and the ratios per round (target: the
//   drawing adds no gap above 100 ms in any round). Last, the peak resident
//   memory while the panel is shown a sparse EMF of a little over 2 GiB, a map file that grows
//   to 512 MiB while it is read and then a good map (target: under 1 GB, the good map shown).
#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QtEndian>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "large_png.h"
#include "monitor/f_panelmap.h"
#include "monitor/map_drawing.h"
#include "monitor/map_jobs.h"
#include "polygons_wmf.h"
#include "scribble_emf.h"
#include "testing/engine_world.h"
#include "timing.h"
#include "window_gaps.h"

namespace {

constexpr int kRounds = 5;
constexpr int kTickMs = 5;
constexpr double kTargetMs = 100;

void Put32(QByteArray& out, quint32 v) {
    char b[4];
    qToLittleEndian(v, b);
    out.append(b, 4);
}

void Put16(QByteArray& out, quint16 v) {
    char b[2];
    qToLittleEndian(v, b);
    out.append(b, 2);
}

// An EMF of 1000 x 1000 device units holding `body` (whole records) and `records` of them.
QByteArray Emf(const QByteArray& body, quint32 records) {
    QByteArray out;
    const quint32 total = 88 + static_cast<quint32>(body.size()) + 20;
    for (const quint32 v : {1u, 88u, 0u, 0u, 999u, 999u, 0u, 0u, 26458u, 26458u, 0x464D4520u,
                            0x10000u, total, records + 2})
        Put32(out, v);
    Put16(out, 1);
    Put16(out, 0);
    for (const quint32 v : {0u, 0u, 0u, 1000u, 1000u, 265u, 265u}) Put32(out, v);
    out += body;
    for (const quint32 v : {14u, 20u, 0u, 16u, 20u}) Put32(out, v);  // EMR_EOF
    return out;
}

// 40 EMR_STRETCHDIBITS of one 5000 x 5000 PNG each, over the whole frame.
QByteArray PngsEmf() {
    QImage image(5000, 5000, QImage::Format_Grayscale8);
    image.fill(200);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    while (png.size() % 4) png.append('\0');
    QByteArray body;
    for (int i = 0; i < 40; ++i) {
        const quint32 size = 80 + 40 + static_cast<quint32>(png.size());
        for (const quint32 v : {81u,   size,        0u,    0u,
                                999u,  999u,  // type, size, bounds
                                0u,    0u,          0u,    0u,
                                5000u, 5000u,  // destination, source
                                80u,   40u,         120u,  static_cast<quint32>(png.size()),
                                0u,    0x00CC0020u, 1000u, 1000u})  // DIB_RGB_COLORS, SRCCOPY
            Put32(body, v);
        // BITMAPINFOHEADER: no bit count, BI_PNG.
        for (const quint32 v : {40u, 5000u, 5000u}) Put32(body, v);
        Put16(body, 1);
        Put16(body, 0);
        for (const quint32 v : {5u, static_cast<quint32>(png.size()), 0u, 0u, 0u, 0u})
            Put32(body, v);
        body += png;
    }
    return Emf(body, 40);
}

QByteArray Fixture(const char* name) {
    QFile f(QStringLiteral(MAPS_DIR "/%1").arg(QLatin1String(name)));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The window watched with the bench's timer from `start` until `done` (given the seconds since
// it) holds.
monitortest::WindowGaps Watch(const std::function<void()>& start,
                              const std::function<bool(double)>& done) {
    return monitortest::WatchWindow(
        start, [&done](qint64 ms) { return done(static_cast<double>(ms) / 1000); }, kTickMs,
        120000);
}

class Bench {
  public:
    Bench() {
        for (int k = 1; k <= 7; ++k) world.AddController(k, QStringLiteral("Gate-%1").arg(k));
        QDir(world.folder.path()).mkpath("MapScreen");
        plain = world.folder.path() + "/MapScreen/floor.png";
        QImage image(400, 300, QImage::Format_RGB32);
        image.fill(QColor(230, 230, 210));
        image.save(plain, "PNG");
        Map(1, "Plain", plain, 1);
    }
    ~Bench() {
        if (panel) {
            panel->cmdCancel->setEnabled(true);
            panel->close();
            QApplication::processEvents();
        }
    }

    // Map m shows `file`, its door 1 bound to controller k.
    void Map(int m, const QString& name, const QString& file, int k) {
        SetupConfig& s = ::Setup();
        s.MapEnabled[m] = 1;
        s.MapName[m] = name;
        s.MapPicture[m] = file;
        s.MapDoorController[m][1] = k;
        s.MapDoorControllerText[m][1] = site::Controllers().ControllerName[k];
        s.MapDoorX[m][1] = 400;
        s.MapDoorY[m][1] = 200;
        s.MapDoorMap[m][1] = m;
    }
    QString Write(const char* name, const QByteArray& data) {
        const QString path = world.folder.path() + "/MapScreen/" + QLatin1String(name);
        QFile f(path);
        if (f.open(QIODevice::WriteOnly)) f.write(data);
        return path;
    }
    F_PanelMap& Open() {
        panel = new F_PanelMap(world.event, [](QWidget*) { return true; });
        panel->show();
        panel->resize(1100, 700);
        QApplication::processEvents();
        return *panel;
    }
    // The plain map on display, as the operator chooses it (a map given up leaves none, and
    // then events are not followed).
    void ShowPlain() {
        panel->ComboMap->setCurrentIndex(panel->ComboMap->findText(QStringLiteral("Plain")));
        panel->ComboMap_Click();
    }
    void Event(int k) {
        EventRecord& e = world.event;
        e = EventRecord{};
        e.EventTime = QStringLiteral("09:08:07");
        e.EventName = QStringLiteral("Operating");
        e.EventDesc = QStringLiteral("Door Open");
        panel->RedrawAllByEvent(k);
    }

    // Rounds of the panel switching from the plain map to the maps of `controllers` in turn
    // (one event each `every` seconds, `events` of them), at a size new to each round.
    void Run(const char* kind, std::initializer_list<int> controllers, int events = 1,
             double every = 0) {
        F_PanelMap& p = *panel;
        double seconds = 0;
        std::vector<double> drawn, idle;
        int failed = 0;
        int size_step = 0;
        const bench::Paired gaps = bench::RunPaired(
            kRounds,
            [&] {
                ShowPlain();
                p.resize(1100 + 2 * ++size_step, 700);
                QApplication::processEvents();
                int sent = 0;
                const std::vector<int> ks(controllers);
                const monitortest::WindowGaps w =
                    Watch([&] { Event(ks[static_cast<size_t>(sent++) % ks.size()]); },
                          [&](double now) {
                              if (sent < events && now >= every * sent)
                                  Event(ks[static_cast<size_t>(sent++) % ks.size()]);
                              return sent >= events && !p.Drawing();
                          });
                if (p.CurrentMap() == 0) ++failed;
                drawn.push_back(static_cast<double>(w.longest_ms));
                seconds = std::max(seconds, static_cast<double>(w.last_ms) / 1000);
                return static_cast<double>(w.longest_ms);
            },
            [&] {
                ShowPlain();
                QApplication::processEvents();
                const double length = std::max(seconds, 1.0);
                const monitortest::WindowGaps w =
                    Watch([&] { Event(1); }, [&](double now) { return now >= length; });
                idle.push_back(static_cast<double>(w.longest_ms));
                return std::max(static_cast<double>(w.longest_ms), 1.0);
            });
        // RunPaired takes a round's two sides back to back: entry i of each is one pair.
        size_t worst = 0;
        for (size_t i = 1; i < drawn.size(); ++i)
            if (drawn[i] - idle[i] > drawn[worst] - idle[worst]) worst = i;
        const double added = drawn[worst] - idle[worst];
        std::printf(
            "%s: %d rounds of up to %.1f s (%d without a picture); worst round: longest window "
            "gap %.0f ms beside %.0f ms in its baseline round, %.0f ms added; ",
            kind, gaps.Rounds(), seconds, failed, drawn[worst], idle[worst], added);
        bench::PrintRatio(gaps);
        std::printf(") target: at most %.0f ms added in any round -- %s\n", kTargetMs,
                    added <= kTargetMs ? "met" : "MISSED");
        std::fflush(stdout);
    }

    // Peak resident memory from here on, in MB (the peak is reset first).
    static double PeakMegabytes(bool reset) {
        if (reset) {
            QFile clear(QStringLiteral("/proc/self/clear_refs"));
            if (clear.open(QIODevice::WriteOnly)) clear.write("5");
            return 0;
        }
        QFile status(QStringLiteral("/proc/self/status"));
        if (!status.open(QIODevice::ReadOnly)) return -1;
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("VmHWM:"))
                return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024;
        return -1;
    }
    void Choose(const char* name) {
        panel->ComboMap->setCurrentIndex(panel->ComboMap->findText(QLatin1String(name)));
        panel->ComboMap_Click();
        Watch([] {}, [this](double) { return !panel->Drawing(); });
    }
    // Maps m and m + 1 are the sparse EMF and the growing file.
    void Refused(const QString& sparse, const QString& growing) {
        constexpr qint64 kGrowTo = qint64{512} << 20;
        std::atomic<bool> stop{false};
        PeakMegabytes(true);
        std::thread writer([&] {
            QFile f(growing);
            if (!f.open(QIODevice::Append)) return;
            const QByteArray piece(4 << 20, '\x5A');
            for (qint64 written = 0; written < kGrowTo && !stop; written += piece.size())
                f.write(piece);
        });
        Choose("Sparse");
        const bool sparse_shown = panel->CurrentMap() != 0;
        Choose("Growing");
        const bool growing_shown = panel->CurrentMap() != 0;
        stop = true;
        writer.join();
        Choose("Plain");
        const bool plain_shown = panel->CurrentMap() != 0;
        const double peak = PeakMegabytes(false);
        const bool met = !sparse_shown && !growing_shown && plain_shown && peak < 1024;
        std::printf(
            "maps past the %lld MB bound (sparse EMF of %.1f GiB, a file grown to %lld MiB while "
            "read): %s, %s, the good map %s; peak resident memory %.0f MB; target: under 1024 MB "
            "-- %s\n",
            MapJobs::kMapFileBytes >> 20, QFile(sparse).size() / double(1 << 30), kGrowTo >> 20,
            sparse_shown ? "SHOWN" : "refused", growing_shown ? "SHOWN" : "refused",
            plain_shown ? "shown" : "NOT SHOWN", peak, met ? "met" : "MISSED");
        std::fflush(stdout);
    }

    managertest::EngineWorld world;
    QString plain;
    QPointer<F_PanelMap> panel;
};

// An EMF whose header says it is a little over 2 GiB, as large on disk as its header.
QString SparseEmf(Bench& b) {
    QByteArray head = Fixture("quarters.emf").left(88);
    constexpr qint64 kSize = (qint64{1} << 31) + 4096;
    qToLittleEndian<quint32>(static_cast<quint32>(kSize), head.data() + 48);
    const QString path = b.Write("sparse.emf", head);
    QFile::resize(path, kSize);
    return path;
}

}  // namespace

int main(int argc, char** argv) {
    map_drawing::RunIfDrawingChild();
    QApplication app(argc, argv);
    Bench b;
    b.Map(2, "Scribble", b.Write("scribble.emf", monitortest::ScribbleEmf(10000)), 2);
    b.Map(3, "Pictures", b.Write("pictures.emf", PngsEmf()), 3);
    b.Map(4, "Polygons", b.Write("polygons.wmf", monitortest::PolygonsWmf(1000000)), 4);
    b.Map(5, "Ground", b.Write("quarters.emf", Fixture("quarters.emf")), 5);
    b.Map(6, "First", b.Write("quarters.wmf", Fixture("quarters.wmf")), 6);
    b.Map(7, "Large", b.Write("large.png", monitortest::LargePng()), 7);
    const QString sparse = SparseEmf(b);
    const QString growing = b.Write("growing.png", QByteArray("\x89PNG\r\n\x1a\n", 8));
    b.Map(8, "Sparse", sparse, 1);
    b.Map(9, "Growing", growing, 1);
    b.Open();
    b.Run("EMF of one 10,000-point polygon", {2});
    b.Run("EMF of 40 embedded 5000 x 5000 PNGs", {3});
    b.Run("WMF of 1,000,000 polygons", {4});
    b.Run("PNG of 6000 x 5000 pixels", {7});
    b.Run("two maps, events alternating every 20 ms", {5, 6}, 100, 0.02);
    b.Refused(sparse, growing);
    return 0;
}
