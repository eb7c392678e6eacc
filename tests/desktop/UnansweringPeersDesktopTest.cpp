// The platform's real ports, hand-wired under a coordinator by HangingCalls (not GlimmetProgram),
// with a keyring, a file manager and a speech service
// that take a call and never answer it (see SilentPeers): saving an API key, showing a file in the
// file manager and reading the bubble aloud return at once, the event loop goes on serving what
// comes to it, in order, while the three wait, and each ends within its time limit.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>
#include <QTimer>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/keys/KeyStore.h"
#include "app/platform/linux/AtspiAccessibility.h"
#include "app/platform/linux/SecretServiceBackend.h"
#include "tests/desktop/ApplicationEnvironment.h"
#include "tests/desktop/DesktopDriving.h"
#include "tests/desktop/HangingCalls.h"
#include "tests/desktop/HeldAccessibilityBus.h"
#include "tests/desktop/SilentPeers.h"

namespace glimmet {
namespace {

const auto* const environment = ::testing::AddGlobalTestEnvironment(
    new rig::ApplicationEnvironment<QApplication>("test_desktop_unanswering_peers"));

TEST(UnansweringPeersDesktopTest, TheEventLoopServesEventsInOrderWhileTheKeyringFileManagerAndSpeechHang) {
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) << "run under run-under-xvfb";
    rig::SilentPeers peers;
    ASSERT_TRUE(peers.ready());
    ::setenv("SPEECHD_ADDRESS", peers.speechAddress().c_str(), 1);
    QTemporaryDir folder;
    rig::HangingCalls calls(folder.path().toStdString());

    calls.start();
    EXPECT_TRUE(calls.speech().isSpeaking());
    // Events posted now are served, each in its turn, while all three still wait.
    constexpr int posted = 200;
    std::vector<int> served;
    int endedWhenServed = -1;
    for (int i = 0; i < posted; ++i) {
        QTimer::singleShot(0, [&, i] {
            served.push_back(i);
            if (i == posted - 1) {
                endedWhenServed = calls.ended();
            }
        });
    }
    ASSERT_TRUE(rig::spinUntil([&] { return static_cast<int>(served.size()) == posted; }));
    for (int i = 0; i < posted; ++i) {
        EXPECT_EQ(served[static_cast<std::size_t>(i)], i);
    }
    EXPECT_EQ(endedWhenServed, 0) << "the events waited for the peers";

    // Each then ends within its limit: the key goes to the private file, the file manager may
    // still show the file (nothing else opens it), the speech button goes idle.
    ASSERT_TRUE(rig::spinUntil([&] { return calls.ended() == 3; }, 20000))
        << "key save ended: " << calls.keySaveEnded() << ", reveal ended: " << calls.revealed.has_value()
        << ", speech ended: " << calls.speechEnded;
    EXPECT_GT(peers.heldCalls(), 0) << "the calls reached the silent peers";
    EXPECT_EQ(calls.keyReports.back(), KeyOperationOutcome::Kind::done);
    EXPECT_EQ(calls.surface().apiKeyLocation(KeyAccount::aiAPIKey), KeyLocation::file);
    EXPECT_EQ(calls.revealed, ActionExecutionResult::success("Shown in the file manager"));
    EXPECT_FALSE(calls.speech().isSpeaking());
    ::unsetenv("SPEECHD_ADDRESS");
}

// A keyring that took a call and left it unanswered past the bound counts as absent from then on:
// each later call would wait as long again, and a save goes through several.
TEST(UnansweringPeersDesktopTest, AKeyringThatLeftACallUnansweredIsNotAskedAgain) {
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) << "run under run-under-xvfb";
    rig::SilentPeers peers;
    ASSERT_TRUE(peers.ready());
    const std::string service(KeyStore::service);
    struct Step {
        const char* name;
        std::function<void(SecretServiceBackend&)> run;
    };
    for (const Step& first : {
             Step{"write",
                  [&](SecretServiceBackend& b) { EXPECT_FALSE(b.write(service, "ai_api_key", "sk").ok); }},
             Step{"read",
                  [&](SecretServiceBackend& b) { EXPECT_EQ(b.read(service, "ai_api_key"), std::nullopt); }},
             Step{"remove",
                  [&](SecretServiceBackend& b) { EXPECT_FALSE(b.remove(service, "ai_api_key").ok); }},
         }) {
        SCOPED_TRACE(first.name);
        SecretServiceBackend backend(std::chrono::milliseconds(200));
        const int before = peers.heldCalls();
        first.run(backend);
        ASSERT_TRUE(rig::spinUntil([&] { return peers.heldCalls() > before; }))
            << "the call reached the silent keyring";
        const int held = peers.heldCalls();
        EXPECT_FALSE(backend.isAvailable());
        EXPECT_EQ(backend.read(service, "ai_api_key"), std::nullopt);
        EXPECT_FALSE(backend.write(service, "ai_api_key", "sk").ok);
        EXPECT_TRUE(backend.remove(service, "ai_api_key").ok) << "nothing to remove from no keyring";
        EXPECT_EQ(peers.heldCalls(), held) << "asked again after it left a call unanswered";
    }
}

// The program builds its desktop, accessibility port included, on the main thread at start: the
// session's accessibility bus may take its time to say where it is, and the window does not wait.
// The answer comes only once the port is built and the event loop runs again; a connection made
// from it proves the question was still open then.
TEST(UnansweringAccessibilityBus, ThePortIsBuiltWithoutWaitingForTheBusAddress) {
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) << "run under run-under-xvfb";
    rig::HeldAccessibilityBus peer;
    ASSERT_TRUE(peer.ready()) << "another owner of org.a11y.Bus on this session bus";
    AtspiAccessibility accessibility;
    ASSERT_TRUE(rig::spinUntil([&] { return peer.held() == 1; })) << "the address was asked";
    EXPECT_EQ(accessibility.focusedApplication(std::chrono::milliseconds(1)), std::nullopt)
        << "a call made meanwhile gives up within its own time-out";
    // The session bus stands in for the accessibility bus.
    peer.answer(qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"));
    EXPECT_TRUE(accessibility.isConnected());
}

}  // namespace
}  // namespace glimmet
