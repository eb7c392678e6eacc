/*
 * Builds the update card from a fake control surface and checks what it shows and what its buttons
 * do. A test first writes the update state, settings or location into the fixture's surface, then
 * calls make for a laid-out card, then looks up child widgets by object name. Clicks show up
 * either in surface.calls, as a name with any argument after a colon, or as changed values in
 * surface.configValue. The surface keeps its values from one table row to the next, while the card
 * is built anew for each row.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QTest>

#include "app/models/UpdateIntervalOption.h"
#include "app/ui/GlimmetBadge.h"
#include "app/ui/GlimmetButton.h"
#include "app/ui/GlimmetModePill.h"
#include "app/ui/SoftwareUpdateCard.h"
#include "app/ui/SurfaceWidgets.h"
#include "tests/app/FakeControlSurface.h"
#include "tests/app/QtApplicationEnvironment.h"

namespace glimmet {
namespace {

// The checksum test relies on this value's first twelve and last eight digits, and other tests on
// the version that appears in the badge and in the download call.
AvailableUpdateInfo offer() {
    AvailableUpdateInfo info;
    info.manifest.version = "0.4.0";
    info.manifest.build = 12;
    info.platformKey = "linux-x86_64";
    info.asset.sizeBytes = 12345678;
    info.sha256 = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
    return info;
}

UpdateState manualInstall(AvailableUpdateInfo info) {
    UpdateState::manualInstallRequired state;
    state.info = std::move(info);
    return state;
}

// The page must parse as an UpdateURL, because the result is dereferenced unchecked. Leaving out
// the release changes which buttons the card offers: with one it can be downloaded again, without
// one the check is retried.
UpdateState failure(UpdateErrorStage stage, std::string message = {},
                    std::optional<AvailableUpdateInfo> release = std::nullopt,
                    const char* page = "https://glimmet.test/download") {
    UpdateState::error state;
    state.stage = stage;
    state.message = std::move(message);
    state.release = std::move(release);
    state.downloadPageURL = *UpdateURL::parse(page);
    return state;
}

// The text must parse: an empty result would be dereferenced.
UpdateURL page(const char* text) {
    return *UpdateURL::parse(text);
}

class SoftwareUpdateCardTest : public ::testing::Test {
  protected:
    // The expected words in these tests are English, so the language is fixed before any card is
    // made; the test of the message's language overrides it.
    SoftwareUpdateCardTest() { surface.configValue.language = "en"; }

    // Set the surface up before calling this. The card is resized and shown, and pending events
    // are processed, so that its children have their real geometry: the picker test clicks at a
    // segment's centre and the progress test multiplies by the bar's width.
    std::unique_ptr<SoftwareUpdateCard> make() {
        auto card = std::make_unique<SoftwareUpdateCard>(surface, GlimmetTheme(false));
        card->resize(620, card->sizeHint().height());
        card->show();
        QApplication::processEvents();
        return card;
    }

    // Gives null both when no child has the name and when the child is not a W, so a null result
    // can also mean the wrong widget class.
    template <typename W = QWidget>
    static W* find(const QWidget& card, const char* name) {
        return card.findChild<W*>(QString::fromLatin1(name));
    }

    // A plain badge is a GlimmetBadge and holds its own text; a badge of another class is read
    // through its accessible name. The second lookup is dereferenced unchecked, so the card must
    // have a badge.
    static QString badgeText(const QWidget& card) {
        if (auto* plain = find<GlimmetBadge>(card, "update.badge")) {
            return plain->text();
        }
        return find(card, "update.badge")->accessibleName();
    }

    // ASSERT_NE needs a function returning void, and on failure it leaves this helper alone: the
    // calling test goes on and may then fail at its next expectation too.
    void click(const QWidget& card, const char* name) {
        auto* button = find<QAbstractButton>(card, name);
        ASSERT_NE(button, nullptr) << name;
        button->click();
    }

    // Belongs to the fixture, so it outlives the cards that the tests hold as local variables.
    testing_support::FakeControlSurface surface;
};

TEST_F(SoftwareUpdateCardTest, EveryStateHasItsBadgeSectionAndCheckButton) {
    struct Case {
        UpdateState state;
        QString badge;
        bool section;
        bool checkEnabled;
    };
    // The check button is off while a check, download, verification or installation is under way
    // and on in the other states. Idle and checking have no section below the header. A progress
    // of 0.125 is 12.5 percent, which the badge rounds up to 13%.
    const std::vector<Case> table{
        {UpdateState::idle{}, "Not Checked", false, true},
        {UpdateState::checking{}, "Checking…", false, false},
        {UpdateState::upToDate{}, "Up to Date", true, true},
        {UpdateState::available{offer()}, "New v0.4.0", true, true},
        {UpdateState::comingSoon{offer().manifest, "linux-x86_64", page("https://x.test/r")}, "Coming Soon",
         true, true},
        {UpdateState::incompatibleOS{"0.4.0", "6.1", page("https://x.test/r")}, "System Too Old", true, true},
        {UpdateState::downloading{.info = offer(), .progress = 0.125}, "Downloading 13%", true, false},
        {UpdateState::verifying{offer()}, "Verifying SHA-256", true, false},
        {UpdateState::readyToInstall{offer(), "/tmp/p.tar.gz"}, "Ready", true, true},
        {UpdateState::installing{offer()}, "Installing…", true, false},
        {manualInstall(offer()), "Manual Install", true, true},
        {failure(UpdateErrorStage::download, "boom"), "Download Failed", true, true},
    };
    for (const Case& c : table) {
        surface.update = c.state;
        const auto card = make();
        EXPECT_EQ(badgeText(*card), c.badge);
        EXPECT_EQ(find(*card, "update.section") != nullptr, c.section) << c.badge.toStdString();
        EXPECT_EQ(find(*card, "update.check")->isEnabled(), c.checkEnabled) << c.badge.toStdString();
    }
}

TEST_F(SoftwareUpdateCardTest, TintedBadgesAreAsLargeAsThePlainOnes) {
    surface.update = UpdateState::upToDate{};
    const auto plainCard = make();
    // Both tinted badges are measured against the plain one of the up-to-date card; a difference
    // of up to three pixels is accepted.
    const int plainHeight = find(*plainCard, "update.badge")->sizeHint().height();
    // A failure (tinted red) and a version the system cannot run (tinted amber).
    for (const UpdateState& state :
         {failure(UpdateErrorStage::download, "boom"),
          UpdateState{UpdateState::incompatibleOS{"0.4.0", "6.1", page("https://x.test/r")}}}) {
        surface.update = state;
        const auto card = make();
        auto* badge = find(*card, "update.badge");
        ASSERT_NE(badge, nullptr);
        EXPECT_NEAR(badge->sizeHint().height(), plainHeight, 3) << badgeText(*card).toStdString();
    }
}

TEST_F(SoftwareUpdateCardTest, TheIntervalPickerShowsTheBandAndWritesTheFourValues) {
    // Stored hours fall into four bands: up to 9, 10 to 18, 19 to 72, and 73 or more. Zero and
    // negative values land in the first. Each edge is tried from both sides, for example 18 in the
    // second band and 19 in the third.
    const std::vector<std::pair<std::int64_t, int>> shown{{9, 0},  {10, 1}, {18, 1}, {19, 2},
                                                          {72, 2}, {73, 3}, {0, 0},  {-5, 0}};
    for (const auto& [stored, index] : shown) {
        surface.configValue.updateCheckIntervalHours = stored;
        const auto card = make();
        auto* pill = find<GlimmetModePillBase>(*card, "update.interval");
        EXPECT_EQ(pill->selectedIndex(), index) << stored;
        // Showing a value must not rewrite it: a stored 18 selects the second segment, whose own
        // value is 12, yet stays 18 until someone clicks.
        EXPECT_EQ(surface.configValue.updateCheckIntervalHours, stored);
    }
    const std::vector<std::int64_t> written{6, 12, 24, 168};
    for (int index = 0; index < 4; ++index) {
        // The starting value lies in another band than the segment to be clicked, so each click is
        // a real change: 100 selects the last segment before the first is clicked, and 3 selects
        // the first before any of the others.
        surface.configValue.updateCheckIntervalHours = index == 0 ? 100 : 3;
        const auto card = make();
        auto* pill = find<GlimmetModePillBase>(*card, "update.interval");
        const QPoint at = pill->segmentRect(index).center().toPoint();
        QTest::mouseClick(pill, Qt::LeftButton, {}, at);
        EXPECT_EQ(surface.configValue.updateCheckIntervalHours, written[static_cast<std::size_t>(index)]);
    }
}

TEST_F(SoftwareUpdateCardTest, WithoutAutomaticChecksThePickerIsOffButTheSwitchStillWrites) {
    surface.configValue.autoCheckUpdates = false;
    const auto card = make();
    EXPECT_FALSE(find(*card, "update.interval")->isEnabled());
    // The switch has to stay usable while the picker is off, as it is the way to turn the checks
    // on again.
    find<QAbstractButton>(*card, "update.autoCheck")->click();
    EXPECT_TRUE(surface.configValue.autoCheckUpdates);
}

// The switched-off picker is dimmed once, by itself: a second dimming on top left its choices
// barely legible on the dark theme.
TEST_F(SoftwareUpdateCardTest, TheSwitchedOffPickerIsDimmedOnce) {
    surface.configValue.autoCheckUpdates = false;
    const auto card = make();
    QWidget* pill = find(*card, "update.interval");
    EXPECT_FALSE(pill->isEnabled());
    // A graphics effect on the picker, such as an opacity effect, would be the second dimming.
    EXPECT_EQ(pill->graphicsEffect(), nullptr);
}

TEST_F(SoftwareUpdateCardTest, ProgressIsLimitedAndAlwaysShowsAStub) {
    // Progress is clamped to the range from 0 to 1, so -0.2 becomes 0 and 1.7 becomes 1.
    const std::vector<std::pair<double, double>> table{{-0.2, 0}, {0.125, 0.125}, {1.7, 1}};
    for (const auto& [progress, fraction] : table) {
        surface.update = UpdateState::downloading{
            .info = offer(), .progress = progress, .downloadedBytes = 1000000, .totalBytes = 8000000};
        const auto card = make();
        auto* bar = find<UpdateProgressBar>(*card, "update.progressBar");
        ASSERT_NE(bar, nullptr);
        EXPECT_DOUBLE_EQ(bar->fraction(), fraction);
        // The fill is never narrower than 6 pixels, even at fraction 0. On a bar 400 wide, 0.125
        // would fill 50.
        EXPECT_DOUBLE_EQ(bar->fillWidth(), std::max(fraction * bar->width(), 6.0));
    }
    // The state is still that of the last row, with progress 1.7. The percentage follows the
    // clamped progress and not the bytes, which would give 12.5 percent; a megabyte is a million
    // bytes here.
    const auto card = make();
    EXPECT_EQ(find<QLabel>(*card, "update.progressText")->text(), "1.0 MB / 8.0 MB · 100%");

    // With a total of 0 there is nothing to compare with, so the text drops both the total and the
    // percentage, although the progress is 0.5.
    surface.update = UpdateState::downloading{
        .info = offer(), .progress = 0.5, .downloadedBytes = 1000000, .totalBytes = 0};
    const auto noTotal = make();
    EXPECT_EQ(find<QLabel>(*noTotal, "update.progressText")->text(), "1.0 MB");
}

TEST_F(SoftwareUpdateCardTest, LongReleaseNotesScroll) {
    // Notes count as long from the sixth line or the 261st character on; five lines or 260
    // characters still fit. Breaks written as \r\n do not add to the line count, so the same six
    // lines are then not long.
    const std::vector<std::pair<std::string, bool>> table{
        {"1\n2\n3\n4\n5\n6", true},
        {"1\n2\n3\n4\n5", false},
        {std::string(260, 'x'), false},
        {std::string(261, 'x'), true},
        {"1\r\n2\r\n3\r\n4\r\n5\r\n6", false},
    };
    for (const auto& [notes, isLong] : table) {
        AvailableUpdateInfo info = offer();
        // The same notes serve both languages, so the result does not depend on which one the card
        // picks.
        info.manifest.releaseNotes = LocalizedReleaseNotes::make(notes, notes);
        surface.update = UpdateState::available{info};
        const auto card = make();
        auto* plate = find(*card, "update.notes");
        ASSERT_NE(plate, nullptr);
        EXPECT_EQ(plate->property("long").toBool(), isLong) << notes.size();
        EXPECT_EQ(plate->findChild<QScrollArea*>() != nullptr, isLong);
    }
}

TEST_F(SoftwareUpdateCardTest, TheChecksumChipShowsTheShortFormAndIsVerifiedOnlyWhenReady) {
    surface.update = UpdateState::available{offer()};
    const auto available = make();
    // The short form is the first twelve digits, an ellipsis and the last eight.
    EXPECT_EQ(find<QLabel>(*available, "update.checksumText")->text(), "0123456789ab…89abcdef");
    // A known checksum is not yet a checked one: the mark comes when the state has reached
    // readyToInstall.
    EXPECT_FALSE(find(*available, "update.checksum")->property("verified").toBool());
    surface.update = UpdateState::readyToInstall{offer(), "/tmp/p.tar.gz"};
    const auto ready = make();
    EXPECT_TRUE(find(*ready, "update.checksum")->property("verified").toBool());
}

TEST_F(SoftwareUpdateCardTest, TheSkippedVersionRowOnlyWhenIdleOrUpToDate) {
    // Stays set for the whole table, so the update state alone decides whether the row appears.
    surface.configValue.skippedUpdateVersion = "0.3.9";
    const std::vector<std::pair<UpdateState, bool>> table{
        {UpdateState::idle{}, true},
        {UpdateState::upToDate{}, true},
        {UpdateState::available{offer()}, false},
        {UpdateState::downloading{.info = offer()}, false},
        {failure(UpdateErrorStage::check), false},
    };
    for (const auto& [state, shown] : table) {
        surface.update = state;
        const auto card = make();
        EXPECT_EQ(find(*card, "update.skippedRow") != nullptr, shown) << state.value.index();
    }
    // The table ended on a failure, which hides the row; idle brings it and its button back.
    surface.update = UpdateState::idle{};
    const auto card = make();
    click(*card, "update.clearSkipped");
    EXPECT_EQ(surface.calls.back(), "clearSkippedVersion");
}

// The automatic check at start failed: the card says so instead of "never checked".
TEST_F(SoftwareUpdateCardTest, TheLastCheckLineShowsAFailedCheck) {
    // Makes a new card per call, so it picks up a failed check set in between. The text is copied
    // out before the card is destroyed, and a missing label gives an empty string.
    const auto line = [this] {
        const auto card = make();
        auto* label = find<QLabel>(*card, "update.lastChecked");
        return label != nullptr ? label->text() : QString();
    };
    EXPECT_EQ(line(), QStringLiteral("Last checked: never"));
    surface.failedCheck =
        FailedUpdateCheck{Date::fromUnixSeconds(1767225600), {"无法连接", "Could not connect"}};
    // Start and end are compared separately, which leaves the time of day between them open.
    EXPECT_TRUE(line().startsWith(QStringLiteral("Last checked: Jan 1, 2026"))) << line().toStdString();
    EXPECT_TRUE(line().endsWith(QStringLiteral(", failed: Could not connect"))) << line().toStdString();
}

TEST_F(SoftwareUpdateCardTest, TheReadyPanelExplainsWhereTheProgramRuns) {
    using L = ControlSurface::UpdateLocation;
    // An empty text means that no notice is expected. The second row is neither in a bundle nor
    // writable and still gets the development wording, so the bundle is considered before the
    // write permission.
    const std::vector<std::pair<L, QString>> table{
        {L{}, QString()},
        {L{.runningFromAppBundle = false, .translocated = false, .writable = false}, "development mode"},
        {L{.runningFromAppBundle = true, .translocated = false, .writable = false}, "not writable"},
    };
    surface.update = UpdateState::readyToInstall{offer(), "/tmp/p.tar.gz"};
    for (const auto& [location, words] : table) {
        surface.location = location;
        const auto card = make();
        auto* notice = find<QLabel>(*card, "update.readyNotice");
        if (words.isEmpty()) {
            EXPECT_EQ(notice, nullptr);
        } else {
            ASSERT_NE(notice, nullptr);
            EXPECT_TRUE(notice->text().contains(words)) << notice->text().toStdString();
            EXPECT_FALSE(notice->text().contains("Finder"));
        }
    }
}

TEST_F(SoftwareUpdateCardTest, EveryButtonCallsItsUpdaterOperation) {
    // Returns the last call recorded for the click, or an empty string when the button did
    // nothing. The calls are cleared for each run, so one left from an earlier run cannot pass for
    // this one.
    const auto run = [&](const UpdateState& state, const char* button) {
        surface.update = state;
        surface.calls.clear();
        const auto card = make();
        click(*card, button);
        return surface.calls.empty() ? std::string() : surface.calls.back();
    };
    // The release page button takes its address from the manifest, so it is filled in here; the
    // address in an error state serves the download page button instead.
    AvailableUpdateInfo mandatory = offer();
    mandatory.manifest.mandatory = true;
    mandatory.manifest.downloadPageURL = "https://glimmet.test/releases/0.4.0";
    EXPECT_EQ(run(UpdateState::idle{}, "update.check"), "checkForUpdates");
    EXPECT_EQ(run(UpdateState::available{offer()}, "update.download"), "downloadUpdate:0.4.0");
    EXPECT_EQ(run(UpdateState::available{offer()}, "update.skip"), "skipCurrentUpdate");
    EXPECT_EQ(run(UpdateState::available{mandatory}, "update.releasePage"),
              "openExternalPage:https://glimmet.test/releases/0.4.0");
    EXPECT_EQ(run(UpdateState::downloading{.info = offer()}, "update.cancel"), "cancelDownload");
    EXPECT_EQ(run(UpdateState::readyToInstall{offer(), "/tmp/p"}, "update.install"), "installAndRelaunch");
    EXPECT_EQ(run(UpdateState::readyToInstall{offer(), "/tmp/p"}, "update.reveal"),
              "revealDownloadedInstaller");
    EXPECT_EQ(run(manualInstall(offer()), "update.reveal"), "revealDownloadedInstaller");
    // A failure that carries a release downloads that release again; one without it starts over
    // with a new check.
    EXPECT_EQ(run(failure(UpdateErrorStage::download, "", offer(), "https://x.test/d"), "update.redownload"),
              "downloadUpdate:0.4.0");
    EXPECT_EQ(run(failure(UpdateErrorStage::check, "", std::nullopt, "https://x.test/d"), "update.retry"),
              "checkForUpdates");
    EXPECT_EQ(
        run(failure(UpdateErrorStage::check, "", std::nullopt, "https://x.test/d"), "update.downloadPage"),
        "openExternalPage:https://x.test/d");

    // A mandatory update cannot be skipped; an error with a release offers no plain retry.
    surface.update = UpdateState::available{mandatory};
    // The temporary card lives until the end of this statement, so the pointer found in it may be
    // compared here but not kept.
    EXPECT_EQ(find(*make(), "update.skip"), nullptr);
    surface.update = failure(UpdateErrorStage::download, "", offer());
    EXPECT_EQ(find(*make(), "update.retry"), nullptr);
}

TEST_F(SoftwareUpdateCardTest, DownloadReadsTheStateWhenPressed) {
    surface.update = UpdateState::available{offer()};
    const auto card = make();
    // The card on screen still has its download button, but the offer it was built for is gone.
    // The press looks at the surface's present state and therefore starts no second download.
    surface.update = UpdateState::downloading{.info = offer()};
    surface.calls.clear();
    click(*card, "update.download");
    EXPECT_TRUE(surface.calls.empty());
}

TEST_F(SoftwareUpdateCardTest, TheErrorMessageIsShownAsPlainText) {
    surface.update = failure(UpdateErrorStage::check, "<b>bad</b>");
    const auto card = make();
    auto* message = find<QLabel>(*card, "update.errorMessage");
    // With QLabel's default automatic format the tags would be taken as markup and the word drawn
    // in bold.
    EXPECT_EQ(message->textFormat(), Qt::PlainText);
    EXPECT_EQ(message->text(), "<b>bad</b>");
}

// An error kept from before a switch of the interface language reads in the new language.
TEST_F(SoftwareUpdateCardTest, TheErrorMessageFollowsTheInterfaceLanguage) {
    // The error is built once and then given a text in both languages; the std::get is valid
    // because failure returns the error alternative.
    auto state = failure(UpdateErrorStage::download);
    std::get<UpdateState::error>(state.value).message =
        BilingualText{"下载失败：连接中断", "Download failed: the connection was lost"};
    surface.update = state;
    for (const auto& [language, shown] : {std::pair{"en", "Download failed: the connection was lost"},
                                          std::pair{"zh-Hans", "下载失败：连接中断"}}) {
        // The state is left alone and the language alone changes, so the choice of text happens
        // while the card is built.
        surface.configValue.language = language;
        const auto card = make();
        EXPECT_EQ(find<QLabel>(*card, "update.errorMessage")->text(), QString::fromUtf8(shown)) << language;
    }
}

}  // namespace
}  // namespace glimmet
