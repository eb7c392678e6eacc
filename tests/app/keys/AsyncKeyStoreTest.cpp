/*
 * Checks that a key store wrapped for asynchronous use does its work on a serial queue and hands
 * the outcomes back through a scheduler. The tests turn both by hand: saves and removals wait in
 * the queue until runAll, and their answers wait in the scheduler until runPosted, so a test can
 * look at the state before the stores were asked and again afterwards. A fake secret backend
 * counts calls and can be told to fail, and the key file lives in a fresh temporary folder.
 * Outcomes collect in one vector in the order they arrive.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/keys/AsyncKeyStore.h"
#include "app/keys/CredentialsFile.h"
#include "app/keys/KeyStoreError.h"
#include "app/platform/fake/FakeSecretBackend.h"
#include "app/platform/fake/ManualSerialQueue.h"
#include "app/platform/fake/VirtualScheduler.h"

namespace glimmet {
namespace {

using Kind = KeyOperationOutcome::Kind;

class AsyncKeyStoreTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/glimmet-async-keys-XXXXXX";
        root = mkdtemp(pattern);
        store = std::make_shared<KeyStore>(backend, root / "glimmet");
        keychain = std::make_unique<AsyncKeyStore>(store, queue, scheduler);
        keychain->onChange = [this] { ++changes; };
    }
    void TearDown() override {
        // The keychain goes while the members its callbacks write to, changes and reports, still
        // exist.
        keychain.reset();
        std::filesystem::remove_all(root);
    }
    // Appends a copy on every call, so an operation that is told about twice leaves two entries.
    AsyncKeyStore::Report record() {
        return [this](const KeyOperationOutcome& outcome) { reports.push_back(outcome); };
    }
    // The keys queue's work, then its answers on the main thread.
    void answer() {
        // The queue has to run first: its work is what posts the answers that runPosted then
        // delivers.
        queue->runAll();
        scheduler.runPosted();
    }

    std::filesystem::path root;
    std::shared_ptr<FakeSecretBackend> backend = std::make_shared<FakeSecretBackend>();
    std::shared_ptr<ManualSerialQueue> queue = std::make_shared<ManualSerialQueue>();
    VirtualScheduler scheduler;
    std::shared_ptr<KeyStore> store;
    std::unique_ptr<AsyncKeyStore> keychain;
    std::vector<KeyOperationOutcome> reports;
    int changes = 0;
};

TEST_F(AsyncKeyStoreTest, NothingReachesAStoreOnTheCallingThread) {
    keychain->refresh();
    keychain->save("sk-one", KeyAccount::aiAPIKey, record());
    keychain->remove(KeyAccount::deepLAPIKey, record());
    EXPECT_EQ(backend->availabilityProbes + backend->reads + backend->writes, 0);
    EXPECT_FALSE(keychain->isKnown());
    EXPECT_TRUE(keychain->keyringUsable()) << "taken to be usable until the queue has looked";
    EXPECT_EQ(keychain->location(KeyAccount::aiAPIKey), KeyLocation::none);
    EXPECT_TRUE(reports.empty());
    // The requests use the new keys at once, while the stores are being asked.
    EXPECT_EQ(store->cached(KeyAccount::aiAPIKey), std::optional<std::string>("sk-one"));
    // The outer optional says whether the cache has an answer, the inner one whether there is a
    // key. A staged removal is therefore a full outer optional around an empty one, "known to be
    // missing", which differs from a plain nullopt, "not looked up yet".
    EXPECT_EQ(store->cached(KeyAccount::deepLAPIKey), std::make_optional(std::optional<std::string>()));

    answer();
    EXPECT_TRUE(keychain->isKnown());
    EXPECT_EQ(keychain->location(KeyAccount::aiAPIKey), KeyLocation::keyring);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].kind, Kind::done);
    EXPECT_EQ(reports[0].location, KeyLocation::keyring);
    EXPECT_EQ(reports[1].location, KeyLocation::none);
    EXPECT_GT(changes, 0);
    EXPECT_EQ(store->cached(KeyAccount::aiAPIKey), std::optional<std::string>("sk-one"));
    EXPECT_EQ(backend->read(std::string(KeyStore::service), "ai_api_key"), "sk-one");
}

TEST_F(AsyncKeyStoreTest, AKeyNoStoreCouldTakeIsRefusedAtOnce) {
    // The line break is found during the call itself, so the caller gets an exception instead of a
    // report and nothing is queued.
    EXPECT_THROW(keychain->save("sk\nnext", KeyAccount::aiAPIKey, record()), KeyStoreError);
    EXPECT_EQ(queue->pendingCount(), 0u);
    EXPECT_TRUE(reports.empty());
}

// Behind an unlock prompt a keyring answers when the person does: in time the page hears that
// it has not answered yet, and the real outcome still comes.
TEST_F(AsyncKeyStoreTest, AKeyringThatDoesNotAnswerInTimeIsToldAndItsOutcomeFollows) {
    keychain->save("sk-late", KeyAccount::openAIAPIKey, record());
    // The queue is left alone, so the save stays unanswered. One millisecond short of the limit
    // nothing is told; the next millisecond reaches it exactly.
    scheduler.advance(AsyncKeyStore::answerLimit - std::chrono::milliseconds(1));
    EXPECT_TRUE(reports.empty());
    scheduler.advance(std::chrono::milliseconds(1));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].kind, Kind::unanswered);
    scheduler.advance(AsyncKeyStore::answerLimit * 3);
    EXPECT_EQ(reports.size(), 1u) << "told once";

    answer();
    // The late outcome is added after the unanswered one, so a receiver must accept a second
    // report for the same save.
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[1].kind, Kind::done);
    EXPECT_EQ(keychain->location(KeyAccount::openAIAPIKey), KeyLocation::keyring);
}

TEST_F(AsyncKeyStoreTest, AFailedStoreIsReportedWithItsTextAndAWriteToTheFileWhereNoKeyringIs) {
    backend->failWrites = true;
    std::filesystem::create_directories(root / "glimmet");
    // A folder where the mirror file would go: no file can be written there.
    std::filesystem::create_directory(CredentialsFile::pathIn(root / "glimmet"));
    keychain->save("sk-x", KeyAccount::aiAPIKey, record());
    answer();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].kind, Kind::failed);
    EXPECT_FALSE(reports[0].message.empty());
    // The save had put the key into the cache at once, so a failure has to take it back out again.
    EXPECT_EQ(store->load(KeyAccount::aiAPIKey), std::nullopt) << "a key no store took is not used";

    backend->available = false;
    std::filesystem::remove(CredentialsFile::pathIn(root / "glimmet"));
    // A KeyStore probes the keyring once and keeps the answer, so the changed availability needs a
    // new store, and that store a new keychain.
    store = std::make_shared<KeyStore>(backend, root / "glimmet");
    keychain = std::make_unique<AsyncKeyStore>(store, queue, scheduler);
    keychain->save("sk-file", KeyAccount::aiAPIKey, record());
    answer();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[1].location, KeyLocation::file);
    EXPECT_FALSE(keychain->keyringUsable());
}

TEST_F(AsyncKeyStoreTest, AnAnswerThatComesAfterTheKeychainWentFindsNobody) {
    keychain->save("sk-gone", KeyAccount::aiAPIKey, record());
    // This would push an empty outcome if it ran, so an empty vector shows that neither callback
    // was called.
    keychain->refresh([this] { reports.push_back({}); });
    keychain.reset();
    answer();
    EXPECT_TRUE(reports.empty());
    EXPECT_EQ(store->load(KeyAccount::aiAPIKey), "sk-gone") << "the save itself was not dropped";
}

}  // namespace
}  // namespace glimmet
