/*
 * Checks how extra font families are found for text the interface font cannot draw, and how they
 * are added to fonts. The resolving test runs the whole path: resolve on a worker thread, use on
 * the main thread, then a text layout that reveals which families really draw. The other tests
 * cover the sample text and the order of families. Since use changes the application's font for
 * the whole process, the fixture puts it back after each test.
 */
#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QFontInfo>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QRawFont>
#include <QTextLayout>
#include <QThread>
#include <set>

#include "app/ui/UiFontFallbacks.h"
#include "tests/app/QtApplicationEnvironment.h"

namespace glimmet {
namespace {

// The families that draw `text` in `font`, in order.
QStringList drawingFamilies(const QFont& font, const QString& text) {
    // The layout has to be ended before its glyph runs can be read. Qt splits the runs by font, so
    // a text drawn by two fonts gives at least two entries, and a family may appear more than
    // once.
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    QStringList families;
    for (const QGlyphRun& run : layout.glyphRuns()) {
        families.append(run.rawFont().familyName());
    }
    return families;
}

// Leaves the application's font and the fallbacks in use as they were.
class UiFontFallbacksTest : public ::testing::Test {
  protected:
    void TearDown() override {
        // The fallbacks go first because use sets the application's font too; in the other order
        // the saved font could be altered again.
        UiFontFallbacks::use({});
        QGuiApplication::setFont(saved_);
    }

  private:
    QFont saved_ = QGuiApplication::font();
};

TEST_F(UiFontFallbacksTest, TheInterfaceSampleHoldsBothLanguagesTextsOnceEach) {
    const QString sample = UiFontFallbacks::interfaceSample();
    for (const QString& expected : {QString("T"), QString("翻"), QString("译"), QString("⌘")}) {
        EXPECT_TRUE(sample.contains(expected)) << expected.toStdString();
    }
    // Compared as whole code points: in UTF-16 a character beyond the basic plane would be two
    // units, and halves shared by two characters would look like duplicates.
    const std::u32string characters = sample.toStdU32String();
    EXPECT_EQ(std::set<char32_t>(characters.begin(), characters.end()).size(), characters.size());
    EXPECT_FALSE(sample.contains(' '));
}

// Resolved on a worker, the CJK family draws the same text on the main thread from the font's own
// list: the font's family first, then the resolved ones.
TEST_F(UiFontFallbacksTest, AWorkersFallbacksDrawCJKFromTheFontsOwnList) {
    if (QFontDatabase::families(QFontDatabase::SimplifiedChinese).isEmpty()) {
        GTEST_SKIP() << "no font on this machine draws Chinese";
    }
    const QFont font = QGuiApplication::font();
    const QString own = QFontInfo(font).family();
    QStringList latin;
    QStringList chinese;
    QString matched;
    // The lambda writes to locals by reference, which is sound only because wait() returns before
    // they are read and before the thread object is deleted.
    auto* worker = QThread::create([&] {
        matched = QFontInfo(font).family();
        latin = UiFontFallbacks::resolve(font, "Translate");
        chinese = UiFontFallbacks::resolve(font, "翻译 Translate");
    });
    worker->start();
    worker->wait();
    delete worker;
    // The font's own family draws Latin text, so no fallback is needed for it.
    EXPECT_TRUE(latin.isEmpty()) << latin.join(", ").toStdString();
    ASSERT_FALSE(chinese.isEmpty());
    EXPECT_FALSE(chinese.contains(own));

    EXPECT_EQ(matched, own);

    // The map ties the family the font names to the one it matched on the worker, since a font may
    // name an alias.
    UiFontFallbacks::use(chinese, {{font.families().first(), matched}});
    EXPECT_TRUE(UiFontFallbacks::resolved());
    const QFont appFont = QGuiApplication::font();
    ASSERT_GE(appFont.families().size(), 2);
    EXPECT_EQ(appFont.families().first(), font.families().first()) << "its own family stays first";
    for (const QString& family : chinese) {
        EXPECT_TRUE(appFont.families().contains(family)) << family.toStdString();
    }
    const QStringList drawing = drawingFamilies(appFont, "翻译");
    ASSERT_FALSE(drawing.isEmpty());
    for (const QString& family : drawing) {
        EXPECT_TRUE(chinese.contains(family)) << family.toStdString();
    }
    // The added families must not change which family the font itself matches, or Latin text would
    // change its look.
    EXPECT_EQ(QFontInfo(appFont).family(), own);
}

TEST_F(UiFontFallbacksTest, FontsTakeTheFallbacksAfterTheirOwnFamiliesOnce) {
    UiFontFallbacks::use({"Fallback A", "Fallback B"}, {{"Alias", "Matched"}});
    struct Case {
        const char* name;
        QStringList families;
        QStringList expected;
    };
    // A fallback already named keeps its place: Own, Fallback B gains only Fallback A, at the end.
    // The matched family is put in only when the alias comes first, because only the first name
    // decides the font's main match.
    const Case cases[] = {
        {"one family", {"Own"}, {"Own", "Fallback A", "Fallback B"}},
        {"two families", {"Own", "Second"}, {"Own", "Second", "Fallback A", "Fallback B"}},
        {"a fallback already named", {"Own", "Fallback B"}, {"Own", "Fallback B", "Fallback A"}},
        {"no family: the default font keeps its own matching", {}, {}},
        {"an alias: the family it matched first among the fallbacks",
         {"Alias"},
         {"Alias", "Matched", "Fallback A", "Fallback B"}},
        {"an alias second: no change to the first",
         {"Own", "Alias"},
         {"Own", "Alias", "Fallback A", "Fallback B"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFont font;
        font.setFamilies(c.families);
        const QFont given = UiFontFallbacks::withFallbacks(font);
        EXPECT_EQ(given.families(), c.expected);
        // A font may pass through here more than once, so a second pass must add nothing.
        EXPECT_EQ(UiFontFallbacks::withFallbacks(given).families(), c.expected) << "applied twice";
    }
}

}  // namespace
}  // namespace glimmet
