// The key store against a real Secret Service: gnome-keyring-daemon started on the private session
// bus that run-under-xvfb gives this program, and, run on its own, a session bus that never
// answers, where the store must give up on the keyring within the probe's bound.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/keys/AsyncKeyStore.h"
#include "app/keys/CredentialsFile.h"
#include "app/keys/KeyStore.h"
#include "app/platform/fake/ManualSerialQueue.h"
#include "app/platform/fake/VirtualScheduler.h"
#include "app/platform/linux/SecretServiceBackend.h"

namespace glimmet {
namespace {

const std::string service(KeyStore::service);

std::filesystem::path freshFolder() {
    char pattern[] = "/tmp/glimmet-keyring-XXXXXX";
    return std::filesystem::path(mkdtemp(pattern)) / "glimmet";
}

void startUnlockedKeyring() {
    ASSERT_NE(std::getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr) << "run under run-under-xvfb";
    // An empty password unlocks; the in-memory "session" collection becomes the default one,
    // as "login" is on a desktop, so nothing asks for a password.
    ASSERT_EQ(
        std::system("printf '' | gnome-keyring-daemon --unlock --components=secrets --daemonize >/dev/null"),
        0);
    // The daemonized keyring may take its name on the bus after its starter returned.
    bool named = false;
    for (int attempt = 0; attempt < 200 && !named; ++attempt) {
        named = std::system(
                    "gdbus call --session -d org.freedesktop.DBus -o /org/freedesktop/DBus "
                    "-m org.freedesktop.DBus.NameHasOwner org.freedesktop.secrets 2>/dev/null | "
                    "grep -q true") == 0;
        if (!named) {
            usleep(25'000);
        }
    }
    ASSERT_TRUE(named) << "gnome-keyring-daemon took no name on the bus within 5 s";
    ASSERT_EQ(std::system("gdbus call --session -d org.freedesktop.secrets -o /org/freedesktop/secrets "
                          "-m org.freedesktop.Secret.Service.SetAlias default "
                          "/org/freedesktop/secrets/collection/session >/dev/null"),
              0);
}

// GLib's bus connection runs a worker thread of this name in the process.
bool glibBusStarted() {
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::string name;
        std::getline(std::ifstream(task.path() / "comm"), name);
        if (name == "gdbus") {
            return true;
        }
    }
    return false;
}

TEST(KeyringDesktop, SavesLoadsAndDeletesThroughGnomeKeyring) {
    startUnlockedKeyring();

    const std::filesystem::path folder = freshFolder();
    std::filesystem::create_directories(folder);
    std::ofstream(CredentialsFile::pathIn(folder)) << R"({"deepl_api_key":"old-plain"})";

    const auto backend = std::make_shared<SecretServiceBackend>();
    KeyStore store(backend, folder);
    ASSERT_TRUE(store.keyringUsable());

    store.save("  sk-desktop \n", KeyAccount::deepLAPIKey);
    EXPECT_EQ(backend->read(service, "deepl_api_key"), "sk-desktop");
    EXPECT_FALSE(std::filesystem::exists(CredentialsFile::pathIn(folder)));  // the plaintext copy went
    EXPECT_EQ(store.location(KeyAccount::deepLAPIKey), KeyLocation::keyring);

    KeyStore second(std::make_shared<SecretServiceBackend>(), folder);
    EXPECT_EQ(second.load(KeyAccount::deepLAPIKey), "sk-desktop");
    EXPECT_EQ(second.load(KeyAccount::aiAPIKey), std::nullopt);

    store.save("sk-replaced", KeyAccount::deepLAPIKey);
    second.invalidateCache();
    EXPECT_EQ(second.load(KeyAccount::deepLAPIKey), "sk-replaced");

    store.remove(KeyAccount::deepLAPIKey);
    EXPECT_EQ(backend->read(service, "deepl_api_key"), std::nullopt);
    second.invalidateCache();
    EXPECT_EQ(second.load(KeyAccount::deepLAPIKey), std::nullopt);
    EXPECT_FALSE(std::filesystem::exists(CredentialsFile::pathIn(folder)));
    std::filesystem::remove_all(folder.parent_path());
}

// Run in a process of its own: the first key written starts GLib's bus for good.
TEST(KeyringIdle, LookingAtAnEmptyKeyringStartsNoGlibBus) {
    startUnlockedKeyring();
    const std::filesystem::path folder = freshFolder();
    std::filesystem::create_directories(folder);

    // The look the program takes at start, on its keys queue: the probe and every account.
    const auto backend = std::make_shared<SecretServiceBackend>();
    const auto store = std::make_shared<KeyStore>(backend, folder);
    const auto queue = std::make_shared<ManualSerialQueue>();
    VirtualScheduler scheduler;
    AsyncKeyStore keychain(store, queue, scheduler);
    bool looked = false;
    keychain.refresh([&] { looked = true; });
    queue->runAll();
    scheduler.runPosted();
    ASSERT_TRUE(looked);
    EXPECT_TRUE(keychain.keyringUsable());
    for (const KeyAccount account : EnumCases<KeyAccount>::values) {
        EXPECT_EQ(keychain.location(account), KeyLocation::none) << rawValue(account);
        EXPECT_EQ(store->load(account), std::nullopt) << rawValue(account);
    }
    store->remove(KeyAccount::aiAPIKey);
    EXPECT_FALSE(glibBusStarted()) << "nothing stored, yet the encrypted session was opened";

    // A key libsecret stored is found by the same search and read through its session.
    ASSERT_TRUE(backend->write(service, "ai_api_key", "sk-idle").ok);
    KeyStore second(std::make_shared<SecretServiceBackend>(), folder);
    EXPECT_EQ(second.load(KeyAccount::aiAPIKey), "sk-idle");
    EXPECT_EQ(second.location(KeyAccount::aiAPIKey), KeyLocation::keyring);
    EXPECT_EQ(second.load(KeyAccount::deepLAPIKey), std::nullopt);
    second.remove(KeyAccount::aiAPIKey);
    EXPECT_EQ(backend->read(service, "ai_api_key"), std::nullopt);
    std::filesystem::remove_all(folder.parent_path());
}

TEST(NoSecretService, MirrorIsUsedAfterTheBoundedProbe) {
    // A "session bus" that takes the connection and never says a word: the bus handshake hangs,
    // as activation does on a desktop without any Secret Service.
    const std::filesystem::path folder = freshFolder();
    std::filesystem::create_directories(folder.parent_path());
    const std::string socketPath = (folder.parent_path() / "silent-bus").string();
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    socketPath.copy(address.sun_path, sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + socketPath).c_str(), 1);

    KeyStore store(std::make_shared<SecretServiceBackend>(), folder);
    const auto start = std::chrono::steady_clock::now();
    const bool usable = store.keyringUsable();
    const auto elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_FALSE(usable);
    EXPECT_LT(elapsed, 2.5);
    RecordProperty("probe_seconds", std::to_string(elapsed));
    std::printf("secret-service probe gave up after %.3f s\n", elapsed);

    store.save("sk-mirror", KeyAccount::aiAPIKey);
    EXPECT_EQ(store.location(KeyAccount::aiAPIKey), KeyLocation::file);
    KeyStore second(std::make_shared<SecretServiceBackend>(std::chrono::milliseconds(200)), folder);
    EXPECT_EQ(second.load(KeyAccount::aiAPIKey), "sk-mirror");
    ::close(listener);
    std::filesystem::remove_all(folder.parent_path());
}

}  // namespace
}  // namespace glimmet
