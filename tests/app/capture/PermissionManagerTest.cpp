/*
 * Drives PermissionManager through fakes of the system services and a clock moved by hand.
 * Accessibility trust can reach the manager by a poll, by a refresh or prompt, or by a change the
 * system announces; each way updates the same published value, emits its signal on a change and
 * calls onAccessibilityGranted when trust is newly given. Setting trust.trusted only decides what
 * the next check finds, while trust.change announces a change at once. With trust.answersLater a
 * check stays open until the test calls trust.answer. The remaining tests cover launch at login,
 * Reminders access and the links to the settings panes.
 */
#include <gtest/gtest.h>

#include "app/capture/PermissionManager.h"
#include "app/platform/fake/FakePermissionServices.h"
#include "app/platform/fake/VirtualScheduler.h"

namespace glimmet {
namespace {

using std::chrono::milliseconds;

// Counts a signal's emissions.
template <typename Signal>
std::shared_ptr<int> countEmissions(PermissionManager& manager, Signal signal) {
    auto count = std::make_shared<int>(0);
    // The lambda holds its own share of the counter, so the count stays valid whichever goes
    // first, the manager or the test's pointer. The signal has to carry a bool.
    QObject::connect(&manager, signal, [count](bool) { ++*count; });
    return count;
}

class PermissionManagerTest : public ::testing::Test {
  protected:
    // Each test builds its manager itself, so it can set up the fakes beforehand and destroy the
    // manager halfway with reset().
    std::unique_ptr<PermissionManager> make() {
        auto manager = std::make_unique<PermissionManager>(trust, reminders, loginItems, panes, scheduler);
        manager->onAccessibilityGranted = [this] { ++grants; };
        return manager;
    }

    // The clock and the fakes outlive the manager, which is a local of the test body. That lets a
    // test advance time or deliver an answer after the manager is gone.
    VirtualScheduler scheduler;
    FakeAccessibilityTrust trust;
    FakeRemindersAccess reminders;
    FakeLoginItemService loginItems;
    FakeSystemSettingsPanes panes;
    int grants = 0;
};

TEST_F(PermissionManagerTest, ATrustGrantedWhilePollingIsSeenWithinOnePoll) {
    auto manager = make();
    const auto changes = countEmissions(*manager, &PermissionManager::accessibilityTrustedChanged);
    manager->startPollingIfNeeded();
    manager->startPollingIfNeeded();
    EXPECT_EQ(scheduler.pendingCount(), 1u) << "one timer";
    // Two polls, at 2000 and 4000 ms, find no trust and publish nothing.
    scheduler.advance(milliseconds(4000));
    EXPECT_EQ(*changes, 0);

    // Trust is given at 4100 ms, between two polls. The next one is due at 6000 ms: 1899 ms more
    // reach 5999, where nothing is known yet, and the last millisecond runs the poll.
    scheduler.advance(milliseconds(100));
    trust.trusted = true;
    scheduler.advance(milliseconds(1899));
    EXPECT_FALSE(manager->accessibilityTrusted());
    scheduler.advance(milliseconds(1));
    EXPECT_TRUE(manager->accessibilityTrusted());
    EXPECT_FALSE(manager->isPolling());
    EXPECT_EQ(grants, 1);
    EXPECT_EQ(*changes, 1);
    scheduler.advance(milliseconds(10000));
    EXPECT_EQ(grants, 1);
    EXPECT_EQ(scheduler.pendingCount(), 0u);
}

TEST_F(PermissionManagerTest, ASlowTrustCheckHoldsNobodyAndOnlyItsAnswerCounts) {
    trust.answersLater = true;
    auto manager = make();
    EXPECT_EQ(trust.checks, 0) << "building the manager asks the system nothing";
    manager->startPollingIfNeeded();
    // The first check goes out with the first poll, one whole interval after the start, and not
    // when polling starts.
    scheduler.advance(milliseconds(2000));
    EXPECT_EQ(trust.checks, 1);
    // No pile of checks behind an answer that does not come.
    scheduler.advance(milliseconds(10000));
    EXPECT_EQ(trust.checks, 1);
    EXPECT_TRUE(manager->isPolling());

    // Any answer, a refusal too, closes the open check, and only then may the next due poll ask
    // again.
    trust.answer(false);
    EXPECT_FALSE(manager->accessibilityTrusted());
    scheduler.advance(milliseconds(2000));
    EXPECT_EQ(trust.checks, 2) << "a refusal polls on";
    trust.answer(true);
    EXPECT_TRUE(manager->accessibilityTrusted());
    EXPECT_EQ(grants, 1);
    EXPECT_FALSE(manager->isPolling());
    EXPECT_EQ(scheduler.pendingCount(), 0u);

    // A poll's answer that comes after the polling stopped, or after the manager went, changes
    // nothing.
    trust.change(false);
    manager->startPollingIfNeeded();
    scheduler.advance(milliseconds(2000));
    manager->stopPolling();
    // The answer says yes, but the polling that asked for it has ended, so it neither sets the
    // trust nor counts as a grant.
    trust.answer(true);
    EXPECT_FALSE(manager->accessibilityTrusted());
    EXPECT_EQ(grants, 1);
    EXPECT_EQ(scheduler.pendingCount(), 0u);

    trust.trusted = false;
    manager->startPollingIfNeeded();
    scheduler.advance(milliseconds(2000));
    // Makes sure a check is really open, or the late answer below would prove nothing.
    ASSERT_EQ(trust.waiting.size(), 1u);
    manager.reset();
    trust.answer(true);
    trust.change(true);
    EXPECT_EQ(grants, 1);
}

// The buttons that re-check and grant return at once; their outcome is published when the
// system answers, and the caller hears of it then.
TEST_F(PermissionManagerTest, RefreshAndPromptAnswerWhenTheSystemDoes) {
    trust.answersLater = true;
    auto manager = make();
    const auto changes = countEmissions(*manager, &PermissionManager::accessibilityTrustedChanged);
    int refreshed = 0;
    // The callback waits for the system's answer, and by then the new value is already published.
    manager->refresh([&] { ++refreshed; });
    EXPECT_EQ(refreshed, 0);
    trust.answer(true);
    EXPECT_EQ(refreshed, 1);
    EXPECT_TRUE(manager->accessibilityTrusted());
    EXPECT_EQ(grants, 1);

    trust.change(false);
    trust.grantOnPrompt = true;
    int prompted = 0;
    manager->requestAccessibilityPrompt([&] { ++prompted; });
    EXPECT_EQ(trust.prompts, 1);
    EXPECT_EQ(prompted, 0);
    EXPECT_FALSE(manager->accessibilityTrusted()) << "nothing is claimed before the answer";
    trust.answer(true);
    EXPECT_EQ(prompted, 1);
    EXPECT_TRUE(manager->accessibilityTrusted());
    EXPECT_EQ(grants, 2);
    // The three changes are the grant found by the refresh, the withdrawal announced by
    // trust.change(false) and the grant after the prompt.
    EXPECT_EQ(*changes, 3);
}

// The desktop's accessibility switch flipped elsewhere is published without a poll or a restart.
TEST_F(PermissionManagerTest, ChangesTheSystemAnnouncesArePublishedAtOnce) {
    auto manager = make();
    const auto changes = countEmissions(*manager, &PermissionManager::accessibilityTrustedChanged);
    manager->startPollingIfNeeded();
    trust.change(true);
    // The clock has not moved since polling began, so the value can only come from the
    // announcement, which also ends the poll.
    EXPECT_TRUE(manager->accessibilityTrusted());
    EXPECT_FALSE(manager->isPolling());
    EXPECT_EQ(grants, 1);
    trust.change(true);
    EXPECT_EQ(*changes, 1) << "an unchanged value publishes nothing";
    trust.change(false);
    EXPECT_FALSE(manager->accessibilityTrusted());
    EXPECT_EQ(*changes, 2);
    trust.change(true);
    EXPECT_EQ(grants, 2) << "each new grant is called back";

    // No refresh, announcement or clock step follows, so the manager has to give the blocked state
    // as it stands at the time of the call.
    trust.blocked = true;
    EXPECT_TRUE(manager->accessibilityBlockedBySession());
}

TEST_F(PermissionManagerTest, RefreshPublishesChangesAndStopsALeftoverPoll) {
    auto manager = make();
    manager->startPollingIfNeeded();
    trust.trusted = true;
    // The refresh finds the trust before the first poll is due, which leaves the poll nothing to
    // wait for.
    manager->refresh();
    EXPECT_EQ(grants, 1);
    EXPECT_FALSE(manager->isPolling());

    // Already known as trusted: a refresh calls nobody back, polling while trusted stops nothing new.
    manager->refresh();
    manager->startPollingIfNeeded();
    EXPECT_EQ(grants, 1);
    EXPECT_FALSE(manager->isPolling());

    const auto login = countEmissions(*manager, &PermissionManager::launchAtLoginEnabledChanged);
    manager->refresh();
    EXPECT_EQ(*login, 0) << "unchanged values publish nothing";
    // A change of the login item made outside the manager is picked up by the next refresh, which
    // checks more than trust.
    loginItems.current = LoginItemService::Status::enabled;
    manager->refresh();
    EXPECT_EQ(*login, 1);

    // A withdrawn trust is published but starts no poll by itself.
    trust.trusted = false;
    manager->refresh();
    EXPECT_FALSE(manager->accessibilityTrusted());
    EXPECT_FALSE(manager->isPolling());
}

TEST_F(PermissionManagerTest, ThePromptGrantsAtOnceOrStartsPolling) {
    auto manager = make();
    // The first prompt is not granted and leaves a poll running to catch a later grant. The second
    // is granted at once and has to stop that poll; the third finds trust already known and calls
    // nobody back.
    manager->requestAccessibilityPrompt();
    EXPECT_TRUE(manager->isPolling());
    EXPECT_EQ(grants, 0);
    trust.grantOnPrompt = true;
    manager->requestAccessibilityPrompt();
    EXPECT_TRUE(manager->accessibilityTrusted());
    EXPECT_FALSE(manager->isPolling());
    EXPECT_EQ(grants, 1);
    manager->requestAccessibilityPrompt();
    EXPECT_EQ(grants, 1);
}

TEST_F(PermissionManagerTest, ADestroyedManagerLeavesNoTimer) {
    auto manager = make();
    manager->startPollingIfNeeded();
    manager.reset();
    trust.trusted = true;
    // Long enough for the polls at 2000 and 4000 ms, either of which would run on a destroyed
    // manager if its timer were left.
    scheduler.advance(milliseconds(5000));
    EXPECT_EQ(grants, 0);
}

TEST_F(PermissionManagerTest, LaunchAtLoginRegistersOnlyWhenNeeded) {
    auto manager = make();
    manager->setLaunchAtLogin(false);
    EXPECT_EQ(loginItems.unregistrations, 0);
    manager->setLaunchAtLogin(true);
    EXPECT_TRUE(manager->launchAtLoginEnabled());
    manager->setLaunchAtLogin(true);
    EXPECT_EQ(loginItems.registrations, 1);

    // An item waiting for approval does not count as enabled, yet it is registered. Switching off
    // must look at the status and not just at the enabled flag, or the item would stay behind.
    loginItems.current = LoginItemService::Status::requiresApproval;
    manager->setLaunchAtLogin(false);
    EXPECT_EQ(loginItems.unregistrations, 1);
    EXPECT_FALSE(manager->launchAtLoginEnabled());

    loginItems.failure = "cannot write the autostart file";
    // A failed registration reaches the caller as an exception, and the flag still reads false
    // instead of the value asked for.
    EXPECT_THROW(manager->setLaunchAtLogin(true), UserFacingError);
    EXPECT_FALSE(manager->launchAtLoginEnabled());
}

TEST_F(PermissionManagerTest, RemindersAccessTrustsTheStatusAfterTheAnswer) {
    auto manager = make();
    reminders.statusAfterRequest = true;
    EXPECT_TRUE(manager->requestRemindersAccess()) << "no grant reported, but the status reads full access";
    EXPECT_TRUE(manager->remindersAuthorized());

    reminders.fullAccess = false;
    reminders.answer = RemindersAccess::RequestResult{false, true};
    // Now the status after the request denies access, so the authorization that read true a moment
    // ago has to go back to false.
    reminders.statusAfterRequest = false;
    EXPECT_FALSE(manager->requestRemindersAccess());
    EXPECT_FALSE(manager->remindersAuthorized());
}

TEST_F(PermissionManagerTest, SettingsLinksSayWhetherAnythingOpened) {
    auto manager = make();
    EXPECT_TRUE(manager->openAccessibilitySettings());
    panes.opens = false;
    EXPECT_FALSE(manager->openAutomationSettings());
    // The fake lists each pane asked for, in order, the one that failed to open included; the
    // return value alone tells success.
    EXPECT_EQ(panes.opened, (std::vector<SystemSettingsPane>{SystemSettingsPane::accessibility,
                                                             SystemSettingsPane::automation}));
}

}  // namespace
}  // namespace glimmet
