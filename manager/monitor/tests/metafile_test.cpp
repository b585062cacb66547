// Metafile maps drawn through libwmf and libemf2svg, checked by the pixels of the fixtures'
// quarters (tests/maps/make_maps.py): red top left, blue bottom right, white elsewhere.
#include "monitor/metafile.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QFile>
#include <QString>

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
        const QImage image = metafile::Render(data, c.size);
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
        EXPECT_TRUE(metafile::Render(c.data, c.size).isNull());
    }
}

}  // namespace
