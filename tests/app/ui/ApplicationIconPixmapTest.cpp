/*
 * Checks the step from raw ARGB numbers to a pixmap, and the caching lookup that sits between
 * callers and the application catalogue. The fake catalogue counts its queries, which makes the
 * caching visible.
 */
#include <gtest/gtest.h>

#include <QImage>

#include "app/platform/fake/FakeApplicationCatalogue.h"
#include "app/ui/ApplicationIconPixmap.h"
#include "tests/app/QtApplicationEnvironment.h"

namespace glimmet {
namespace {

TEST(ApplicationIconPixmapTest, PixelsBecomeAPixmapAndBrokenOnesNone) {
    const ApplicationIcon icon{.width = 2, .height = 1, .argb = {0xFFFF0000u, 0x8000FF00u}};
    const QImage image = applicationIconPixmap(icon).toImage().convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(image.size(), QSize(2, 1));
    EXPECT_EQ(image.pixel(0, 0), 0xFFFF0000u);
    EXPECT_EQ(qAlpha(image.pixel(1, 0)), 0x80);
    // A 2 × 2 icon needs four pixels and gets three, so the result is a null pixmap.
    EXPECT_TRUE(applicationIconPixmap({.width = 2, .height = 2, .argb = {1, 2, 3}}).isNull());
    EXPECT_TRUE(applicationIconPixmap({}).isNull());
}

TEST(ApplicationIconPixmapTest, TheCatalogueIsAskedOncePerIdentityInARow) {
    auto catalogue = std::make_shared<FakeApplicationCatalogue>();
    catalogue->icons["org.example.editor"] = ApplicationIcon{.width = 1, .height = 1, .argb = {0xFF0000FFu}};
    const auto icons = cachedApplicationIcons(catalogue, 2.0);
    EXPECT_TRUE(icons(std::string("org.example.editor")));
    EXPECT_TRUE(icons(std::string("org.example.editor")));
    EXPECT_FALSE(icons(std::string("org.example.none")));
    EXPECT_FALSE(icons(std::nullopt));
    // The repeated editor lookup costs one query and the unknown name a second; a missing identity
    // never reaches the catalogue.
    EXPECT_EQ(catalogue->iconQueries, 2);
}

}  // namespace
}  // namespace glimmet
