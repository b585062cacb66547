// Metafile maps drawn through libwmf and libemf2svg, checked by the pixels of the fixtures'
// quarters (tests/maps/make_maps.py): red top left, blue bottom right, white elsewhere; the
// strokes of a plan; and crafted files that made the parsers read past their buffers.
#include "monitor/metafile.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <QColor>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <QtEndian>
#include <chrono>
#include <functional>

#include "monitor/map_drawing.h"
#include "platform/bounded_child.h"

#include "scribble_emf.h"

namespace {

QByteArray Fixture(const char* name) {
    QFile file(QStringLiteral(MAPS_DIR "/%1").arg(QLatin1String(name)));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return file.readAll();
}

// Close to the expected colour: the renderers may blend a little, never swap colours.
void ExpectColour(const QImage& image, QPoint at, QColor expected) {
    const QColor got = image.pixelColor(at);
    SCOPED_TRACE(
        QStringLiteral("at %1,%2 got %3").arg(at.x()).arg(at.y()).arg(got.name()).toStdString());
    EXPECT_NEAR(got.red(), expected.red(), 8);
    EXPECT_NEAR(got.green(), expected.green(), 8);
    EXPECT_NEAR(got.blue(), expected.blue(), 8);
}

TEST(Metafile, BothFormatsAreStretchedToTheBoxTheyFill) {
    struct Case {
        const char* file;
        QSize size;
    };
    const Case cases[] = {
        {"quarters.wmf", {300, 120}}, {"quarters.wmf", {90, 200}}, {"quarters.wmf", {1000, 700}},
        {"quarters.emf", {300, 120}}, {"quarters.emf", {90, 200}}, {"quarters.emf", {1000, 700}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 at %2x%3")
                         .arg(QLatin1String(c.file))
                         .arg(c.size.width())
                         .arg(c.size.height())
                         .toStdString());
        const QByteArray data = Fixture(c.file);
        EXPECT_TRUE(metafile::IsMetafile(data));
        const QImage image = map_drawing::DrawMap(data, c.size);
        ASSERT_FALSE(image.isNull());
        ASSERT_EQ(image.size(), c.size);
        const int w = c.size.width(), h = c.size.height();
        ExpectColour(image, {w / 4, h / 4}, Qt::red);
        ExpectColour(image, {3 * w / 4, h / 4}, Qt::white);
        ExpectColour(image, {w / 4, 3 * h / 4}, Qt::white);
        ExpectColour(image, {3 * w / 4, 3 * h / 4}, Qt::blue);
        // The quarters meet in the middle of the box whatever its proportions.
        ExpectColour(image, {w / 2 - 3, h / 2 - 3}, Qt::red);
        ExpectColour(image, {w / 2 + 3, h / 2 + 3}, Qt::blue);
        // Near the corners too (libwmf leaves a margin of a few pixels).
        ExpectColour(image, {w / 16, h / 16}, Qt::red);
        ExpectColour(image, {w - 1 - w / 16, h - 1 - h / 16}, Qt::blue);
    }
}

TEST(Metafile, WhatCannotBeReadGivesNoPicture) {
    struct Case {
        const char* name;
        QByteArray data;
        QSize size;
        bool metafile;
    };
    const Case cases[] = {
        {"truncated WMF", Fixture("truncated.wmf"), {200, 100}, true},
        {"truncated EMF", Fixture("truncated.emf"), {200, 100}, true},
        {"EMF header only", Fixture("quarters.emf").left(88), {200, 100}, true},
        {"WMF cut in a record", Fixture("quarters.wmf").left(80), {200, 100}, true},
        {"an EMF's first record type alone",
         QByteArray("\x01\x00\x00\x00 no picture", 15),
         {200, 100},
         false},
        {"a PNG", QByteArray("\x89PNG\r\n\x1a\n", 8), {200, 100}, false},
        {"nothing", QByteArray(), {200, 100}, false},
        {"a good WMF into no box", Fixture("quarters.wmf"), {0, 100}, true},
        {"a good EMF into no box", Fixture("quarters.emf"), {200, 0}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(metafile::IsMetafile(c.data), c.metafile);
        EXPECT_TRUE(map_drawing::DrawMap(c.data, c.size).isNull());
    }
}

// Dark pixels in column x from y0 to y1: the thickness of a horizontal stroke there.
int DarkRun(const QImage& image, int x, int y0, int y1) {
    int n = 0;
    for (int y = y0; y <= y1; ++y) n += qGray(image.pixel(x, y)) < 128;
    return n;
}

TEST(Metafile, ThinPensStayThinWhenTheMapIsStretched) {
    // lines.wmf: a 200 x 100 frame with level lines at y 25, 50 and 75 drawn with pens of
    // width 0, 1 and 4.
    const QByteArray data = Fixture("lines.wmf");
    for (const QSize size : {QSize(200, 100), QSize(1000, 500), QSize(2000, 1000)}) {
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()).toStdString());
        const QImage image = map_drawing::DrawMap(data, size);
        ASSERT_EQ(image.size(), size);
        const int x = size.width() / 2, h = size.height();
        // The frame is the drawing's own extent (5..195 by 5..95), stretched to the box.
        const double scale = h / 90.0;
        auto at = [&](double y) { return static_cast<int>((y - 5) * scale); };
        EXPECT_EQ(DarkRun(image, x, at(15), at(35)), 1) << "width 0";
        EXPECT_EQ(DarkRun(image, x, at(40), at(60)), 1) << "width 1";
        EXPECT_NEAR(DarkRun(image, x, at(65), at(85)), 4 * scale, scale + 1) << "width 4";
        if (const QString shots = qEnvironmentVariable("PORTORA_SCREENSHOTS"); !shots.isEmpty())
            image.save(QStringLiteral("%1/wmf_lines_%2x%3.png")
                           .arg(shots)
                           .arg(size.width())
                           .arg(size.height()));
    }
}

TEST(Metafile, CraftedFilesGiveNoPictureAndLeaveTheProgramRunning) {
    // Files that made libemf2svg read past its buffer: a header description that runs past the
    // end (100 bytes), and a record walk past the end (108 bytes).
    struct Case {
        const char* name;
        QByteArray data;
        qsizetype size;
    };
    const Case cases[] = {
        {"header description past the buffer",
         QByteArray::fromHex("01000000580000000000000000000000c700000063000000000000000000000069"
                             "180000340c000020454d4600000100500100000f00000002000000000000006400"
                             "0000280000000c000000010000000e000000140000000000000010000000140000"
                             "00"),
         100},
        {"record walk past the buffer",
         QByteArray::fromHex("01000000580000000000000000000000c70000006300000000000000000000f1f1"
                             "f19c00340c000020454d4600000100500100000f00b0a3fefdfffffe0000000000"
                             "000000000000f0000000250000000c00ff00010000000e00ee0014000000000000"
                             "001000000014000900"),
         108},
        {"an EMF whose last record runs past the end", Fixture("quarters.emf").chopped(4),
         Fixture("quarters.emf").size() - 4},
        {"a WMF whose end record is missing", Fixture("quarters.wmf").chopped(6),
         Fixture("quarters.wmf").size() - 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(c.data.size(), c.size);
        ASSERT_TRUE(metafile::IsMetafile(c.data));
        QString why;
        EXPECT_TRUE(map_drawing::DrawMap(c.data, {640, 480}, &why).isNull());
        EXPECT_FALSE(why.isEmpty());
    }
}

TEST(Metafile, AMapTooCostlyToDrawIsGivenUpAtItsTime) {
    // 40 KB that Qt SVG took many seconds to fill: drawn in the child, it costs the caller
    // the child's time at most (on the wall clock, as stretched by a busy machine).
    const QByteArray data = monitortest::ScribbleEmf(10000);
    ASSERT_TRUE(metafile::IsMetafile(data));
    const auto start = std::chrono::steady_clock::now();
    QString why;
    EXPECT_TRUE(map_drawing::DrawMap(data, {1100, 700}, &why).isNull());
    EXPECT_EQ(why, QStringLiteral("the reader took too long"));
    EXPECT_LT(std::chrono::steady_clock::now() - start,
              std::chrono::milliseconds(map_drawing::kMetafileTimeMs * platform::kWallTimesOwn));
}

// Record walks that pass 2 GiB (a position an int cannot hold) and the end of 4 GiB: sparse
// files mapped, so that only the pages the checks read are ever touched.
TEST(Metafile, RecordChecksHoldPositionsPastTwoGigabytes) {
    constexpr qint64 kTwoGiB = qint64{1} << 31;
    const auto put32 = [](uchar* at, quint32 v) { qToLittleEndian(v, at); };
    struct Case {
        const char* name;
        qint64 size;
        std::function<void(uchar*)> write;
        bool fits;
    };
    const auto emf = [&](uchar* p, quint32 bytes, quint32 first) {
        for (const auto& [at, v] : {std::pair{0, 1u}, {4, 88u}, {40, 0x464D4520u}, {48, bytes}})
            put32(p + at, v);
        put32(p + 88, 70);  // EMR_COMMENT, as long as `first`
        put32(p + 92, first);
    };
    const Case cases[] = {
        {"EMF whose end record lies past 2 GiB", kTwoGiB + 20,
         [&](uchar* p) {
             emf(p, kTwoGiB + 20, kTwoGiB - 88);
             put32(p + kTwoGiB, 14);
             put32(p + kTwoGiB + 4, 20);
         },
         true},
        {"EMF whose second record starts past 2 GiB and runs past the end", kTwoGiB + 20,
         [&](uchar* p) {
             emf(p, kTwoGiB + 20, kTwoGiB - 88);
             put32(p + kTwoGiB, 70);
             put32(p + kTwoGiB + 4, 24);
         },
         false},
        {"EMF whose size says 4 GiB in a shorter file", kTwoGiB + 20,
         [&](uchar* p) { emf(p, 0xFFFFFFFCu, kTwoGiB - 88); }, false},
        {"WMF whose end record lies past 2 GiB", kTwoGiB + 24,
         [&](uchar* p) {
             qToLittleEndian<quint16>(1, p);
             qToLittleEndian<quint16>(9, p + 2);
             put32(p + 18, static_cast<quint32>((kTwoGiB - 18) / 2));  // one record to 2 GiB
             qToLittleEndian<quint16>(0x0626, p + 22);                 // META_ESCAPE
             put32(p + kTwoGiB, 3);
             qToLittleEndian<quint16>(0, p + kTwoGiB + 4);  // META_EOF
         },
         true},
        {"WMF record of 8 GiB in a file of 2 GiB", kTwoGiB + 24,
         [&](uchar* p) {
             qToLittleEndian<quint16>(2, p);
             qToLittleEndian<quint16>(9, p + 2);
             put32(p + 18, 0xFFFFFFFFu);
         },
         false},
    };
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile file(folder.filePath("large.map"));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite | QIODevice::Truncate));
        ASSERT_TRUE(file.resize(c.size));
        uchar* p = file.map(0, c.size);
        ASSERT_NE(p, nullptr);
        c.write(p);
        const QByteArray data = QByteArray::fromRawData(reinterpret_cast<const char*>(p),
                                                        static_cast<qsizetype>(c.size));
        ASSERT_TRUE(metafile::IsMetafile(data));
        const QString refused = metafile::Refusal(data, {640, 480});
        EXPECT_EQ(refused.isEmpty(), c.fits) << refused.toStdString();
        file.unmap(p);
        file.close();
        file.remove();
    }
}

}  // namespace
