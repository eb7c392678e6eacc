/*
 * Checks that symbol names lead to bundled icon files and that the drawn icons have ink, shape,
 * colour and size as asked. resourcePath turns a name and a weight into a file path, or into
 * nothing for a name it does not know, and pixmap draws the icon, falling back to a neutral one.
 * namesInUse gathers the names to try and inkedPixels tells a drawn icon from a blank one.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <string>

#include "app/ui/SymbolIcons.h"
#include "core/actions/TextTransformKind.h"
#include "core/config/CustomActionConfig.h"
#include "core/model/ActionKind.h"
#include "tests/app/QtApplicationEnvironment.h"

namespace glimmet {
namespace {

// Every symbol name the program's own tables and the capsule draw.
std::vector<std::string> namesInUse() {
    std::vector<std::string> names;
    // Names from the tables are collected through allCases, so a new kind is covered without a
    // change here. The lists further down are written by hand and have to be extended when a new
    // symbol is drawn.
    for (const ActionKind kind : allCases<ActionKind>()) {
        names.emplace_back(defaultSystemImage(kind));
    }
    for (const TextTransformKind kind : allCases<TextTransformKind>()) {
        names.emplace_back(systemImage(kind));
    }
    // A custom action that has not been given an icon uses this default name.
    names.push_back(CustomActionConfig{}.iconName);
    // The palette's own entries (instant results, the selection itself, polish styles).
    for (const char* name : {"character.textbox", "equal.circle.fill", "paintpalette.fill", "wand.and.stars",
                             "sparkles", "doc.on.clipboard", "curlybraces"}) {
        names.emplace_back(name);
    }
    // The capsule's marks and buttons.
    for (const char* name : {"checkmark", "xmark.circle.fill", "exclamationmark.triangle.fill", "sparkles",
                             "sparkle", "ellipsis", "chevron.left"}) {
        names.emplace_back(name);
    }
    // The settings pages' section marks.
    for (const char* name :
         {"capsule.fill", "checkmark.shield.fill", "command", "externaldrive.fill", "gearshape.fill"}) {
        names.emplace_back(name);
    }
    return names;
}

// Pixels the symbol visibly covers.
int inkedPixels(const QPixmap& pixmap) {
    const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // Alpha runs from 0 to 255; pixels at 64 or below are too faint to count, such as the
            // soft rim of a stroke.
            count += qAlpha(image.pixel(x, y)) > 64 ? 1 : 0;
        }
    }
    return count;
}

TEST(SymbolIconsTest, EveryNameInUseResolvesToABundledIconInEveryWeight) {
    for (const std::string& name : namesInUse()) {
        for (const SymbolWeight weight : allCases<SymbolWeight>()) {
            const auto path = SymbolIcons::resourcePath(name, weight);
            // Stops the test on an unknown name, since the path is dereferenced on the next line.
            ASSERT_TRUE(path) << name;
            EXPECT_TRUE(QFile::exists(*path)) << name << " → " << path->toStdString();
        }
        // A file that exists could still draw nothing, so a few visible pixels are required as
        // well.
        EXPECT_GT(inkedPixels(SymbolIcons::pixmap(name, SymbolWeight::regular, 16, Qt::black)), 6) << name;
    }
}

TEST(SymbolIconsTest, EveryMappedNameHasItsThreeFiles) {
    for (const std::string_view name : SymbolIcons::knownNames()) {
        for (const std::string& variant : {std::string(name), std::string(name) + ".fill"}) {
            // Medium is left out: the next test shows for bolt that it shares the regular file.
            for (const SymbolWeight weight : {SymbolWeight::regular, SymbolWeight::bold}) {
                const auto path = SymbolIcons::resourcePath(variant, weight);
                ASSERT_TRUE(path) << variant;
                EXPECT_TRUE(QFile::exists(*path)) << path->toStdString();
            }
        }
    }
    EXPECT_TRUE(QFile::exists(SymbolIcons::fallbackResourcePath()));
}

TEST(SymbolIconsTest, FilledBoldAndTrimmedNamesPickTheirFiles) {
    EXPECT_NE(SymbolIcons::resourcePath("bolt.fill"), SymbolIcons::resourcePath("bolt"));
    EXPECT_NE(SymbolIcons::resourcePath("bolt", SymbolWeight::bold), SymbolIcons::resourcePath("bolt"));
    EXPECT_EQ(SymbolIcons::resourcePath("bolt", SymbolWeight::medium), SymbolIcons::resourcePath("bolt"));
    // Space and line breaks around a name are ignored, so a name typed with them still finds its
    // icon.
    EXPECT_EQ(SymbolIcons::resourcePath(" link\n"), SymbolIcons::resourcePath("link"));
    // Without its suffix this name is empty, and an empty name has no file.
    EXPECT_FALSE(SymbolIcons::resourcePath(".fill"));
    EXPECT_FALSE(SymbolIcons::resourcePath(""));
}

TEST(SymbolIconsTest, AnUnknownNameGetsTheNeutralIconNeverAnEmptySpace) {
    // A name shaped like a path is looked up like any other and is simply unknown. A doubled
    // suffix is unknown too, although bolt.fill resolves.
    for (const char* name : {"no.such.symbol", "", "../../etc/passwd", "bolt.fill.fill"}) {
        EXPECT_FALSE(SymbolIcons::isKnown(name)) << name;
        const QPixmap pixmap = SymbolIcons::pixmap(name, SymbolWeight::regular, 16, Qt::black);
        // The neutral icon fills the same 16 by 16 box, so the layout around it does not shift.
        EXPECT_EQ(pixmap.size(), QSize(16, 16));
        EXPECT_GT(inkedPixels(pixmap), 8) << name;
    }
}

// The arithmetic action's symbol is a circled equals sign: beside its "= 42" title a bare "=" would
// read as "= = 42".
TEST(SymbolIconsTest, TheArithmeticSymbolIsCircled) {
    for (const SymbolWeight weight : {SymbolWeight::regular, SymbolWeight::bold}) {
        const QImage image = SymbolIcons::pixmap("equal.circle", weight, 32, Qt::black)
                                 .toImage()
                                 .convertToFormat(QImage::Format_ARGB32);
        // The ring at the left and at the top, and the two bars with the gap between them.
        EXPECT_GT(qAlpha(image.pixel(4, 16)), 64);
        EXPECT_GT(qAlpha(image.pixel(16, 4)), 64);
        EXPECT_GT(qAlpha(image.pixel(16, 13)), 64);
        EXPECT_GT(qAlpha(image.pixel(16, 18)), 64);
        // Row 16 lies between the bars at rows 13 and 18, and row 8 between the ring's top at row
        // 4 and the upper bar. Both have to be empty: a filled disc would pass the four checks
        // above but fail here.
        EXPECT_LT(qAlpha(image.pixel(16, 16)), 64);
        EXPECT_LT(qAlpha(image.pixel(16, 8)), 64);
    }
}

TEST(SymbolIconsTest, DrawsInTheGivenColourAndScale) {
    const QColor teal(38, 184, 171);
    const QPixmap pixmap = SymbolIcons::pixmap("checkmark.circle.fill", SymbolWeight::regular, 12, teal, 2.0);
    // The size counts device pixels: 12 at a scale of 2.0 gives 24 by 24, and the pixel ratio of 2
    // makes it draw at 12 again.
    EXPECT_EQ(pixmap.size(), QSize(24, 24));
    EXPECT_EQ(pixmap.devicePixelRatio(), 2.0);
    // The point read below is given in these 24 device pixels, not in the 12 asked for.
    const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    const QColor centreRing = image.pixelColor(3, 12);  // inside the filled disc, left of the tick
    EXPECT_EQ(centreRing.rgb(), teal.rgb());
    EXPECT_FALSE(SymbolIcons::icon("link", SymbolWeight::regular, 14, Qt::black).isNull());
}

}  // namespace
}  // namespace glimmet
