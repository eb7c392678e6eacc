/*
 * Tests the settings section that chooses the capsule's look, and the skin chips found both there
 * and on the actions page. The fixture shows the section over a fake control surface; tests click
 * pills and chips, then compare the configuration and the surface's log of calls, so a needless
 * write is noticed as well as a missing one. The contrast test uses no fixture: it builds each
 * page in a themed host and measures the colours of the chips.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "app/pages/ActionsPage.h"
#include "app/pages/CapsuleAppearanceSection.h"
#include "app/panels/ActionCapsulePreview.h"
#include "app/ui/GlimmetAppearance.h"
#include "app/ui/GlimmetModePill.h"
#include "tests/app/FakeControlSurface.h"
#include "tests/app/QtApplicationEnvironment.h"
#include "tests/app/ui/Contrast.h"

namespace glimmet {
namespace {

// Each round also carries out pending deleteLater() calls, so that widgets replaced during a
// refresh are gone before findChildren() looks again.
void settleSection() {
    for (int i = 0; i < 3; ++i) {
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

class CapsuleAppearanceSectionTest : public ::testing::Test {
  protected:
    CapsuleAppearanceSectionTest() {
        surface.configValue.language = "en";
        section = std::make_unique<CapsuleAppearanceSection>(surface);
        section->resize(720, 640);
        section->show();
        settleSection();
    }

    // Looking up by the base class lets one helper serve pills over different enums. An unknown
    // name gives null, which choose() would dereference.
    GlimmetModePillBase* pill(const char* name) { return section->findChild<GlimmetModePillBase*>(name); }
    // Clicks the centre of the segment and settles, so callers can check the result directly
    // afterwards.
    void choose(const char* name, int index) {
        QTest::mouseClick(pill(name), Qt::LeftButton, {}, pill(name)->segmentRect(index).center().toPoint());
        settleSection();
    }
    // Collects the text of every label below the section, including hidden ones, in a form that
    // contains() can search.
    QStringList texts() const {
        QStringList all;
        for (const QLabel* label : section->findChildren<QLabel*>()) {
            all << label->text();
        }
        return all;
    }

    testing_support::FakeControlSurface surface;
    std::unique_ptr<CapsuleAppearanceSection> section;
};

TEST_F(CapsuleAppearanceSectionTest, EachChoiceWritesOneFieldAndTheSelectedOneNothing) {
    struct Case {
        const char* pill;
        int index;
        std::function<bool(const AppConfig&)> changed;
    };
    const std::vector<Case> cases{
        {"displayStylePill", 0,
         [](const AppConfig& c) { return c.capsuleDisplayMode == CapsuleDisplayMode::iconOnly; }},
        {"sizePill", 2, [](const AppConfig& c) { return c.capsuleSize == CapsuleSize::large; }},
        {"positionPill", 1, [](const AppConfig& c) { return c.capsulePosition == CapsulePosition::below; }},
    };
    for (const Case& c : cases) {
        // Taken anew for each case, because the changes made by earlier cases stay in the
        // configuration.
        AppConfig expected = surface.configValue;
        surface.calls.clear();
        choose(c.pill, c.index);
        EXPECT_EQ(surface.calls, std::vector<std::string>{"updateConfig"}) << c.pill;
        EXPECT_TRUE(c.changed(surface.configValue)) << c.pill;
        // Nothing but that field moved.
        AppConfig rest = surface.configValue;
        // The fields behind the pills are levelled with the snapshot, so the comparison covers the
        // rest of the configuration.
        rest.capsuleDisplayMode = expected.capsuleDisplayMode;
        rest.capsuleSize = expected.capsuleSize;
        rest.capsulePosition = expected.capsulePosition;
        EXPECT_EQ(rest, expected) << c.pill;
        surface.calls.clear();
        // The segment is already selected now, so the same click must not reach the surface at
        // all.
        choose(c.pill, c.index);
        EXPECT_TRUE(surface.calls.empty()) << c.pill;
    }

    // Skins are chosen with chips instead of a pill, but follow the same rule: the first click
    // stores the skin, the repeated one makes no call.
    surface.calls.clear();
    section->findChild<QAbstractButton*>("skinChip.porcelainLight")->click();
    settleSection();
    EXPECT_EQ(surface.configValue.capsuleSkin, CapsuleSkin::porcelainLight);
    surface.calls.clear();
    section->findChild<QAbstractButton*>("skinChip.porcelainLight")->click();
    settleSection();
    EXPECT_TRUE(surface.calls.empty());
}

TEST_F(CapsuleAppearanceSectionTest, BelowTurnsThePreviewArrowUp) {
    // Finds the preview again on each call, so no pointer is kept across a refresh. A capsule
    // below the selection has to point up at it, and one above has to point down.
    auto arrow = [this] {
        return section->findChild<ActionCapsulePreview*>("appearancePreview")
            ->preview()
            .model()
            .arrowDirection();
    };
    EXPECT_EQ(arrow(), CapsuleArrowDirection::down);
    choose("positionPill", 1);
    EXPECT_EQ(arrow(), CapsuleArrowDirection::up);
    choose("positionPill", 0);
    EXPECT_EQ(arrow(), CapsuleArrowDirection::down);
}

TEST_F(CapsuleAppearanceSectionTest, DisplayStylesListIconOnlyFirst) {
    // The first test clicks segment 0 to get this mode, so a change of order affects it as well.
    EXPECT_EQ(CapsuleAppearanceSection::displayStyleOrder().front(), CapsuleDisplayMode::iconOnly);
    EXPECT_EQ(pill("displayStylePill")->selectedIndex(), 1);  // the default, icon and text
}

TEST_F(CapsuleAppearanceSectionTest, ALanguageChangeRelabelsEverythingAtOnce) {
    EXPECT_TRUE(texts().contains("Porcelain Light"));
    EXPECT_TRUE(texts().contains("Capsule Size"));
    surface.configValue.language = "zh-Hans";
    // The language was written straight into the configuration, so the section learns of it only
    // through this signal.
    emit surface.stateChanged();
    settleSection();
    const QStringList chinese = texts();
    for (const char* label : {"Ruvo 浅海雾白", "自动高对比", "胶囊皮肤", "按钮展示样式", "胶囊尺寸",
                              "胶囊位置", "悬浮胶囊外观"}) {
        EXPECT_TRUE(chinese.contains(QString::fromUtf8(label))) << label;
    }
    // The old label must be gone, which shows that the texts were replaced and not added beside
    // the English ones.
    EXPECT_FALSE(chinese.contains("Capsule Size"));
    EXPECT_EQ(CapsuleAppearanceSection::positionLabel(CapsulePosition::below, true), "选区下方");
    EXPECT_EQ(CapsuleAppearanceSection::sizeLabel(CapsuleSize::compact, true), "紧凑");
}

// The skin chips of the settings page and of the actions page's preview, in both schemes: the
// chosen chip's text on its tint and the others' on their plate keep 4.5:1.
TEST(SkinChipContrastTest, EveryChipsTextStandsOutFromItsFillInBothSchemes) {
    testing_support::FakeControlSurface surface;
    surface.configValue.language = "en";
    for (const auto scheme : {AppearanceScheme::light, AppearanceScheme::dark}) {
        for (const bool onActionsPage : {false, true}) {
            SCOPED_TRACE(std::string(rawValue(scheme)) + (onActionsPage ? " actions page" : " settings"));
            QWidget host;
            const GlimmetTheme theme = glimmetAppearance(host, scheme, "en", SystemColorScheme::light, false);
            // Declared after host so that it is destroyed first and detaches itself. In the
            // reverse order the host would delete its child and the unique_ptr would delete it
            // again.
            std::unique_ptr<QWidget> page;
            if (onActionsPage) {
                page = std::make_unique<ActionsPage>(surface, &host);
            } else {
                page = std::make_unique<CapsuleAppearanceSection>(surface, &host);
            }
            host.resize(900, 1400);
            page->resize(900, 1400);
            host.show();
            settleSection();
            // Built from the configured skin, in the pattern seen above: porcelainLight gives
            // "skinChip.porcelainLight".
            const QString chosen =
                QStringLiteral("skinChip.") + QString::fromLatin1(rawValue(surface.configValue.capsuleSkin));
            int chips = 0;
            int selected = 0;
            for (QAbstractButton* chip : page->findChildren<QAbstractButton*>()) {
                if (!chip->objectName().startsWith(QStringLiteral("skinChip.")) || !chip->isVisible()) {
                    continue;
                }
                ++chips;
                const bool isChosen = chip->objectName() == chosen;
                selected += isChosen ? 1 : 0;
                // On the card's surface; an idle chip's plate may be see-through.
                const QColor card = testing_support::composited(theme.surface(), theme.canvasWindowColor());
                // A contrast ratio needs an opaque background, so the chip's fill is first laid
                // over the card: the tint for the chosen chip, the subtle surface for the others.
                const QColor fill =
                    testing_support::composited(isChosen ? theme.tint() : theme.surfaceSubtle(), card);
                for (const QLabel* label : chip->findChildren<QLabel*>()) {
                    if (label->text().isEmpty()) {
                        continue;
                    }
                    // Taken from the label's own palette, so the check measures the colour really
                    // applied and not the one the theme intends.
                    const QColor ink = label->palette().color(QPalette::WindowText);
                    EXPECT_GE(testing_support::contrastRatio(ink, fill), 4.5)
                        << label->text().toStdString() << (isChosen ? " (chosen)" : "");
                }
            }
            // Without these counts the test would pass on a page where no chip was found, since
            // the loop would then check nothing.
            EXPECT_GE(chips, 3);
            EXPECT_EQ(selected, 1);
        }
    }
}

}  // namespace
}  // namespace glimmet
