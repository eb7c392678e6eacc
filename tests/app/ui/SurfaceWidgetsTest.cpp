/*
 * Checks the look of the label helpers by drawing real pixels and by reading back a symbol label's
 * properties. drawsColor renders a widget and searches for an exact colour, which shows whether a
 * label's colour reaches the screen under a style sheet and whether a later call replaces it.
 */
#include <gtest/gtest.h>

#include <QVBoxLayout>

#include "app/ui/SurfaceWidgets.h"
#include "tests/app/QtApplicationEnvironment.h"
#include "tests/app/ui/WidgetPixels.h"

namespace glimmet {
namespace {

bool drawsColor(QWidget& widget, const QColor& color) {
    const QImage pixels = testing_support::renderedPixels(widget);
    for (int y = 0; y < pixels.height(); ++y) {
        for (int x = 0; x < pixels.width(); ++x) {
            // The match is exact, so a blended edge pixel does not count; the text must be thick
            // enough to have solid pixels inside its strokes. That is why the label below is
            // large, black in weight and made of the letter M.
            if (pixels.pixelColor(x, y) == color) {
                return true;
            }
        }
    }
    return false;
}

// The pages' sections put labels in containers that have style sheets of their own (a chip, a
// header); the label's colour has to survive that, and a theme change has to repaint it.
TEST(SurfaceWidgetsTest, ALabelsLookHoldsUnderAStyledContainerAndFollowsANewColour) {
    for (const bool styledContainer : {false, true}) {
        QWidget container;
        // Declared after the container so that it is destroyed first; the container would
        // otherwise delete a layout that lives on the stack.
        QVBoxLayout layout(&container);
        if (styledContainer) {
            container.setObjectName(QStringLiteral("chip"));
            container.setStyleSheet(
                QStringLiteral("#chip { background: rgb(21, 34, 41); border-radius: 10px; }"));
        }
        QLabel* label = addPlainLabel(layout, QStringLiteral("label"), false);
        label->setText(QStringLiteral("MMMM"));
        const QColor light(18, 55, 71);
        const QColor dark(53, 214, 196);
        setLabelLook(*label, 40, QFont::Black, light);
        container.resize(300, 120);
        EXPECT_TRUE(drawsColor(*label, light)) << styledContainer;

        setLabelLook(*label, 40, QFont::Black, dark);
        EXPECT_TRUE(drawsColor(*label, dark)) << styledContainer;
        // Finding the new colour is not enough: the old one must be gone as well.
        EXPECT_FALSE(drawsColor(*label, light)) << styledContainer;
    }
}

TEST(SurfaceWidgetsTest, ASymbolLabelKeepsTheNameOfItsSymbol) {
    QWidget container;
    QVBoxLayout layout(&container);
    QLabel* symbol = addSymbolLabel(layout, 14, QStringLiteral("icon"));
    setLabelSymbol(*symbol, "checkmark.circle.fill", 12, SymbolWeight::regular, QColor(38, 184, 171));
    EXPECT_EQ(symbol->property("symbol").toString(), "checkmark.circle.fill");
    // The label keeps its box of 14, although the symbol in it is drawn at 12.
    EXPECT_EQ(symbol->size(), QSize(14, 14));
    EXPECT_FALSE(symbol->pixmap().isNull());
}

}  // namespace
}  // namespace glimmet
