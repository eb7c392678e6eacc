// The program's parts as main() wires them, with a keyring, a file manager and a speech service
// that take a call and never answer it (see SilentPeers): saving an API key, showing a file in the
// file manager and reading the bubble aloud return at once, the event loop goes on serving what
// comes to it, in order, while the three wait, and each ends within its time limit.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdlib>
#include <vector>

#include "tests/desktop/ApplicationEnvironment.h"
#include "tests/desktop/DesktopDriving.h"
#include "tests/desktop/HangingCalls.h"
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
    ASSERT_TRUE(rig::spinUntil([&] { return calls.ended() == 3; }, 20000));
    EXPECT_GT(peers.heldCalls(), 0) << "the calls reached the silent peers";
    EXPECT_EQ(calls.keyReports.back(), KeyOperationOutcome::Kind::done);
    EXPECT_EQ(calls.surface().apiKeyLocation(KeyAccount::aiAPIKey), KeyLocation::file);
    EXPECT_EQ(calls.revealed, ActionExecutionResult::success("已在文件管理器中显示"));
    EXPECT_FALSE(calls.speech().isSpeaking());
    ::unsetenv("SPEECHD_ADDRESS");
}

}  // namespace
}  // namespace glimmet
