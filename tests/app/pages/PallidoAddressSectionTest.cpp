/*
 * Drives the Pallido address section through its widgets and checks the stored base URL, the
 * status line, the tag, the buttons and the notices. Each test sets up the fake surface first,
 * then opens a drawer, acts on widgets found by object name, and calls settle() before reading
 * what a change led to. The section turns up in the drawers of two actions here, pallidoSearch and
 * ruvoRule; the second also carries the Ruvo badge.
 */
#include "app/pages/PallidoAddressSection.h"
#include "tests/app/pages/DrawerPageFixture.h"

namespace glimmet {
namespace {

class PallidoAddressSectionTest : public testing_support::DrawerPageFixture {
  protected:
    QString statusText() { return find<QLabel>("pallidoStatusText")->text(); }
};

TEST_F(PallidoAddressSectionTest, StatusRowAndButtonsFollowTypingAndSaveStoresTheNormalisedAddress) {
    surface.configValue.ecosystem.pallidoBaseURL = "http://nas.local:8090";
    openDrawer(ActionKind::pallidoSearch);
    EXPECT_EQ(statusText(), "Search URL:");
    EXPECT_EQ(find<GlimmetMonoTag>("pallidoTag")->text(), "http://nas.local:8090/?q=***");
    EXPECT_FALSE(find<GlimmetButton>("savePallido")->isEnabled());
    EXPECT_TRUE(find<GlimmetButton>("clearPallido")->isVisible());

    // A scheme with no host is not an address, so there is nothing to preview and the tag hides.
    // Return in the field is a second route to saving besides the button, and it must leave the
    // stored URL alone too.
    type("pallidoField", "https://");
    EXPECT_EQ(statusText(), "Invalid URL — enter an http:// or https:// address");
    EXPECT_FALSE(find<GlimmetMonoTag>("pallidoTag")->isVisible());
    EXPECT_FALSE(find<GlimmetButton>("savePallido")->isEnabled());
    QTest::keyClick(find<QLineEdit>("pallidoField"), Qt::Key_Return);
    settle();
    EXPECT_EQ(surface.configValue.ecosystem.pallidoBaseURL, "http://nas.local:8090");

    // A change saved elsewhere while the drawer is open leaves what is typed.
    type("pallidoField", "media.local:8096/");
    surface.updateConfig([](AppConfig& c) { c.ecosystem.pallidoBaseURL = "http://elsewhere.local"; });
    settle();
    EXPECT_EQ(find<QLineEdit>("pallidoField")->text(), "media.local:8096/");
    EXPECT_EQ(statusText(), "Click Save URL to apply:");
    EXPECT_EQ(find<GlimmetMonoTag>("pallidoTag")->text(), "http://media.local:8096/?q=***");
    EXPECT_TRUE(find<GlimmetMonoTag>("pallidoTag")->isMuted());
    find<GlimmetButton>("savePallido")->click();
    settle();
    EXPECT_EQ(surface.configValue.ecosystem.pallidoBaseURL, "http://media.local:8096");
    // Saving also rewrites the field to the stored form, so typed and stored text agree again and
    // the status returns to "Search URL:".
    EXPECT_EQ(find<QLineEdit>("pallidoField")->text(), "http://media.local:8096");
    EXPECT_EQ(statusText(), "Search URL:");
    EXPECT_EQ(surface.notice, "Pallido base URL saved");
}

TEST_F(PallidoAddressSectionTest, ClearEmptiesBothAndTheMissingHintShowsWhileTheActionIsOn) {
    surface.configValue.ecosystem.pallidoBaseURL = "http://nas.local";
    // The hint expected after clearing speaks of the Pallido button on selections, so that action
    // has to be on before the drawer opens.
    for (auto& entry : surface.configValue.actionOrder) {
        if (entry.id == ActionKind::pallidoSearch) {
            entry.enabled = true;
        }
    }
    openDrawer(ActionKind::ruvoRule);
    EXPECT_EQ(find<QLabel>("pallidoTitle")->text(), "Pallido Base URL (Optional)");
    find<GlimmetButton>("clearPallido")->click();
    settle();
    EXPECT_EQ(surface.configValue.ecosystem.pallidoBaseURL, "");
    EXPECT_EQ(find<QLineEdit>("pallidoField")->text(), "");
    EXPECT_EQ(statusText(), "Set a Pallido base URL above for the Pallido button to appear on selections.");
    EXPECT_FALSE(find<GlimmetButton>("clearPallido")->isVisible());
    EXPECT_EQ(surface.notice, "Cleared Pallido base URL");
}

TEST_F(PallidoAddressSectionTest, TheRoutingBadgeFollowsTheInstalledCheck) {
    bool installed = false;
    // The hook captures the flag by reference and answers at once, so flipping the flag changes
    // the next answer without a new hook.
    surface.ruvoInstalled = [&installed](const std::function<void(bool)>& answer) { answer(installed); };
    openDrawer(ActionKind::ruvoRule);
    EXPECT_EQ(find<GlimmetBadge>("ruvoBadge")->text(), "Requires Ruvo");
    installed = true;
    // The config has not changed here; publishing the state is what leads the section to ask
    // again.
    surface.publish();
    settle();
    EXPECT_EQ(find<GlimmetBadge>("ruvoBadge")->text(), "Ruvo Installed");
}

}  // namespace
}  // namespace glimmet
