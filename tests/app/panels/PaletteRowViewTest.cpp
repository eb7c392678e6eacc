/*
 * Checks how a palette row turns an item and its state into colours, texts and sizes. Most tests
 * build an item with rowItem(), pass it through lookOf() and compare the returned description, so
 * nothing is drawn; an armed row is built directly, because lookOf() never passes the armed text.
 * The last test paints into an image and reads one pixel back, to show that the painting follows
 * the description.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "app/panels/PaletteColors.h"
#include "app/panels/PaletteRowView.h"

namespace glimmet {
namespace {

// The subtitle is filled by default; pass an empty one for a row without a second line.
PaletteItem rowItem(PaletteItem::Category category, std::string subtitle = "subtitle") {
    PaletteItem item;
    item.id = "x";
    item.category = category;
    item.title = "Title";
    item.subtitle = std::move(subtitle);
    item.systemImage = "doc.on.doc";
    return item;
}

// Inks and accent come from the same appearance as the dark flag, so a test cannot mix the two by
// accident. The empty last argument means the row is not armed.
PaletteRowView::Look lookOf(const PaletteItem& item, int index, bool selected, bool dark) {
    const PaletteColors colors = PaletteColors::forAppearance(dark);
    return PaletteRowView{
        item, index, selected, dark, colors.inkStrong, colors.mutedInk, colors.tealAccent, std::nullopt}
        .look();
}

TEST(PaletteRowViewTest, QuickJumpHintsOnlyOnTheFirstNineRows) {
    const PaletteItem item = rowItem(PaletteItem::Category::action);
    EXPECT_EQ(lookOf(item, 0, false, false).shortcutHint, "Ctrl+1");
    // Indexes count from 0 and hints from 1, so index 8 is the last row with one.
    EXPECT_EQ(lookOf(item, 8, true, true).shortcutHint, "Ctrl+9");
    EXPECT_EQ(lookOf(item, 9, false, false).shortcutHint, std::nullopt);
    EXPECT_EQ(lookOf(item, 250, false, false).shortcutHint, std::nullopt);
}

// A dangerous command's row warns in its subtitle; armed for its second choice it turns the
// capsule's confirming red, selected or not, and its subtitle says what runs it.
TEST(PaletteRowViewTest, ARowThatNeedsConfirmationWarnsAndAnArmedOneAsksForTheSecondChoice) {
    PaletteItem item =
        rowItem(PaletteItem::Category::action, "Dangerous command requires confirmation (rm -rf)");
    ActionDescriptor terminal;
    terminal.kind = ActionKind::terminal;
    // The warning hangs on this flag in the action, not on the subtitle's words: the plain item
    // below has no such action and needs no confirmation.
    terminal.requiresConfirmation = true;
    item.execution = PaletteItem::ExecutionPayload{PaletteItem::ExecutionPayload::action{terminal}};
    ASSERT_TRUE(PaletteRowView::needsConfirmation(item));
    EXPECT_FALSE(PaletteRowView::needsConfirmation(rowItem(PaletteItem::Category::action)));
    const PaletteColors colors = PaletteColors::forAppearance(false);
    const QColor red(229, 72, 77);
    EXPECT_EQ(lookOf(item, 0, false, false).subtitleColor, red);
    // Until it is armed, the row keeps its own subtitle and only the colour warns.
    EXPECT_EQ(lookOf(item, 0, false, false).subtitle, item.subtitle);
    // Selection would otherwise paint the background teal; the armed state has to win over it.
    for (const bool selected : {false, true}) {
        const auto armed = PaletteRowView{item,
                                          0,
                                          selected,
                                          false,
                                          colors.inkStrong,
                                          colors.mutedInk,
                                          colors.tealAccent,
                                          std::string("Press Enter or click again to run")}
                               .look();
        EXPECT_EQ(armed.background, red);
        EXPECT_EQ(armed.subtitle, "Press Enter or click again to run");
        EXPECT_EQ(armed.titleColor, QColor(Qt::white));
        EXPECT_EQ(armed.subtitleColor, QColor(Qt::white));
    }
}

TEST(PaletteRowViewTest, SelectedAndAppearanceColours) {
    const PaletteItem item = rowItem(PaletteItem::Category::action);
    const QColor teal(38, 184, 171);
    for (const bool dark : {false, true}) {
        const auto selected = lookOf(item, 0, true, dark);
        EXPECT_EQ(selected.background, teal);
        EXPECT_EQ(selected.titleColor, QColor(Qt::white));
        EXPECT_TRUE(selected.titleSemibold);
        // The tolerance leaves room for opacity being rounded to a whole step: 0.22 × 255 = 56.1.
        EXPECT_NEAR(selected.tileFill.alphaF(), 0.22, 0.01);
        const auto plain = lookOf(item, 0, false, dark);
        // Fully transparent, so an unselected row lets the palette's own background through.
        EXPECT_EQ(plain.background.alpha(), 0);
        EXPECT_EQ(plain.titleColor, dark ? QColor(236, 246, 246) : QColor(18, 55, 71));
        EXPECT_NEAR(plain.tileFill.alphaF(), dark ? 0.14 : 0.1, 0.01);
        EXPECT_NEAR(plain.badgeFill.alphaF(), dark ? 0.16 : 0.12, 0.01);
        EXPECT_NEAR(plain.shortcutColor.alphaF(), 0.65, 0.01);
    }
}

TEST(PaletteRowViewTest, SubtitleBadgeAndSwatch) {
    PaletteItem transform = rowItem(PaletteItem::Category::transform);
    EXPECT_TRUE(lookOf(transform, 0, false, false).subtitleMonospaced);
    EXPECT_FALSE(lookOf(rowItem(PaletteItem::Category::search), 0, false, false).subtitleMonospaced);

    const PaletteItem bare = rowItem(PaletteItem::Category::action, "");
    EXPECT_FALSE(lookOf(bare, 0, false, false).showsSubtitle);
    // Without a subtitle the row is lower, so rows of one list can differ in height.
    EXPECT_LT(PaletteRowView::height(bare), PaletteRowView::height(transform));

    PaletteItem badged = rowItem(PaletteItem::Category::ai);
    EXPECT_FALSE(lookOf(badged, 0, false, false).showsBadge);
    // An empty badge text still counts as a badge: what matters is that it is set, not what it
    // says.
    badged.badgeText = "";
    EXPECT_TRUE(lookOf(badged, 0, false, false).showsBadge);

    PaletteItem swatch = rowItem(PaletteItem::Category::instant);
    // The opacity comes from the last two digits of the text, as the three numbers hold only red,
    // green and blue: 0x33 is 51, and 51 / 255 = 0.2.
    swatch.swatchColor = DetectedColor{"#FF000033", 255, 0, 0};
    const auto look = lookOf(swatch, 0, false, false);
    EXPECT_TRUE(look.showsSwatch);
    EXPECT_EQ(look.swatchFill.red(), 255);
    EXPECT_NEAR(look.swatchFill.alphaF(), 0.2, 0.01);
}

TEST(PaletteRowViewTest, PaintsTheSwatchInsteadOfTheSymbol) {
    PaletteItem swatch = rowItem(PaletteItem::Category::instant);
    swatch.swatchColor = DetectedColor{"#0000FF", 0, 0, 255};
    const PaletteColors colors = PaletteColors::forAppearance(false);
    QImage image(500, 50, QImage::Format_ARGB32_Premultiplied);
    // A known background, so that the pixel read below can be told apart from bare paper.
    image.fill(Qt::white);
    QPainter painter(&image);
    PaletteRowView{swatch,      0, false, false, colors.inkStrong, colors.mutedInk, colors.tealAccent,
                   std::nullopt}
        .paint(painter, QRectF(0, 0, 500, PaletteRowView::height(swatch)));
    // Ends the painting before the image is read.
    painter.end();
    // The tile's centre: 10 padding + 14.
    const QColor centre = image.pixelColor(24, static_cast<int>(PaletteRowView::height(swatch) / 2));
    EXPECT_EQ(centre.blue(), 255);
    // This is the telling check: white paper also has a blue of 255, but its red is 255 too.
    EXPECT_LT(centre.red(), 20);
}

}  // namespace
}  // namespace glimmet
