/*
 * Pins down how a key store picks between a system keyring and a private JSON file, and what it
 * does when either of them fails. Keys are written to the keyring first and to the file when that
 * does not work; reads ask the cache, then the keyring, then the file. The tests steer a fake
 * backend through its flags and counters, edit the file behind the store's back, and clear the
 * cache or build a new store when they need a fresh look. Later tests cover the address a key is
 * bound to and the Chinese and English error texts.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <sstream>

#include "app/keys/CredentialsFile.h"
#include "app/keys/KeyStore.h"
#include "app/keys/KeyStoreError.h"
#include "app/platform/fake/FakeSecretBackend.h"

namespace glimmet {
namespace {

// The tests place and inspect keyring items under the store's own service name, so both sides mean
// the same items.
const std::string service(KeyStore::service);

// Gives every test its own temporary root. The key folder below it is not created here, so a test
// can leave it to the store, fill it first, or put something else in its place.
class KeyStoreTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/glimmet-keys-XXXXXX";
        root_ = mkdtemp(pattern);
        folder_ = root_ / "glimmet";
        backend_ = std::make_shared<FakeSecretBackend>();
    }
    // Gives the owner full access to the folder before deleting, because remove_all cannot empty a
    // folder it may not list or change.
    void TearDown() override {
        ::chmod(folder_.c_str(), 0700);
        std::filesystem::remove_all(root_);
    }
    // Builds the store on first use, so a test can set backend flags and write files beforehand.
    // Later calls return the same store with its cache, until a test resets or replaces store_.
    KeyStore& store() {
        if (!store_) {
            store_ = std::make_unique<KeyStore>(backend_, folder_);
        }
        return *store_;
    }
    // A missing file gives an empty string, just as an empty one does; fileExists tells the two
    // apart.
    std::string fileText() const {
        std::ifstream in(CredentialsFile::pathIn(folder_));
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // Bypasses the store, so its cache does not learn of the change. The temporary stream closes
    // at the end of the statement, which puts the text in the file before the next step reads it.
    void writeFile(const std::string& text) {
        std::filesystem::create_directories(folder_);
        std::ofstream(CredentialsFile::pathIn(folder_)) << text;
    }
    bool fileExists() const { return std::filesystem::exists(CredentialsFile::pathIn(folder_)); }

    std::filesystem::path root_;
    std::filesystem::path folder_;
    std::shared_ptr<FakeSecretBackend> backend_;
    std::unique_ptr<KeyStore> store_;
};

TEST_F(KeyStoreTest, SavesTrimmedKeyInKeyringOnlyAndLoadsItBack) {
    store().save("  sk-abc \n", KeyAccount::openAIAPIKey);
    // Trimming comes before the check for control characters: the line break at the end is cut off
    // here, while one inside a key is refused.
    EXPECT_EQ(backend_->stored(service, "openai_api_key"), "sk-abc");
    EXPECT_FALSE(fileExists());
    EXPECT_EQ(store().load(KeyAccount::openAIAPIKey), "sk-abc");
    EXPECT_EQ(store().location(KeyAccount::openAIAPIKey), KeyLocation::keyring);
    EXPECT_EQ(store().location(KeyAccount::deepLAPIKey), KeyLocation::none);
    // One save, one load and two location queries share a single probe of the keyring.
    EXPECT_EQ(backend_->availabilityProbes, 1);
}

TEST_F(KeyStoreTest, KeyringWinsOverFileAndFileServesWhenKeyringIsEmptyOrLocked) {
    // One account for each case: the OpenAI key is in both places, the ai key only in the file,
    // and the deepL entry is blank.
    writeFile(R"({"ai_api_key":"file-ai","openai_api_key":"file-openai","deepl_api_key":"  "})");
    backend_->put(service, "openai_api_key", "ring-openai");
    EXPECT_EQ(store().load(KeyAccount::openAIAPIKey), "ring-openai");
    EXPECT_EQ(store().load(KeyAccount::aiAPIKey), "file-ai");
    EXPECT_EQ(store().load(KeyAccount::deepLAPIKey), std::nullopt);  // blank entry is no key
    EXPECT_EQ(store().location(KeyAccount::aiAPIKey), KeyLocation::file);

    backend_->lockedReads = true;
    // Without this the cache would go on answering "ring-openai" and the locked keyring would
    // never be asked.
    store().invalidateCache();
    EXPECT_EQ(store().load(KeyAccount::openAIAPIKey), "file-openai");
}

TEST_F(KeyStoreTest, CacheAnswersUntilInvalidated) {
    EXPECT_EQ(store().load(KeyAccount::deepLAPIKey), std::nullopt);
    // The cache also remembers that a key is missing, so an item added from outside stays unseen
    // until the cache is dropped.
    backend_->put(service, "deepl_api_key", "outside");
    const int reads = backend_->reads;
    EXPECT_EQ(store().load(KeyAccount::deepLAPIKey), std::nullopt);
    EXPECT_EQ(backend_->reads, reads);
    store().invalidateCache();
    EXPECT_EQ(store().load(KeyAccount::deepLAPIKey), "outside");
}

TEST_F(KeyStoreTest, WithoutKeyringTheMirrorHoldsKeysSortedAndPrivateUnderPermissiveUmask) {
    backend_->available = false;
    // A umask of 0 takes no bits away from a new file's mode, so the 0600 and 0700 checked below
    // have to come from the store itself.
    const mode_t old = ::umask(0);
    store().save("d-key", KeyAccount::deepLAPIKey);
    store().save("o-key", KeyAccount::openAIAPIKey);
    ::umask(old);
    EXPECT_EQ(fileText(), R"({"deepl_api_key":"d-key","openai_api_key":"o-key"})");
    struct stat info {};
    ASSERT_EQ(::stat(CredentialsFile::pathIn(folder_).c_str(), &info), 0);
    // The mask drops the file type bits, which st_mode carries next to the permissions.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(folder_.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(store().location(KeyAccount::deepLAPIKey), KeyLocation::file);
    EXPECT_EQ(backend_->writes, 0);

    // No temporary file is left behind.
    int entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder_)) {
        ++entries;
    }
    EXPECT_EQ(entries, 1);

    store().remove(KeyAccount::deepLAPIKey);
    EXPECT_EQ(fileText(), R"({"openai_api_key":"o-key"})");
    store().save("   ", KeyAccount::openAIAPIKey);  // blank deletes; the last entry removes the file
    EXPECT_FALSE(fileExists());
    EXPECT_EQ(store().load(KeyAccount::openAIAPIKey), std::nullopt);
    store().remove(KeyAccount::aiAPIKey);  // deleting what exists nowhere succeeds
}

TEST_F(KeyStoreTest, SuccessfulKeyringWriteRemovesThePlaintextCopy) {
    writeFile(R"({"ai_api_key":"a","openai_api_key":"old"})");
    store().save("new", KeyAccount::openAIAPIKey);
    // Only the entry the keyring has just taken goes; the other account's key stays, as the file
    // holds its only copy.
    EXPECT_EQ(fileText(), R"({"ai_api_key":"a"})");
}

TEST_F(KeyStoreTest, FailedKeyringWriteRemovesTheOldItemSoTheFileServes) {
    backend_->put(service, "openai_api_key", "old");
    backend_->failWrites = true;
    store().save("new", KeyAccount::openAIAPIKey);
    // Reads ask the keyring before the file, so an old item left there would hide the new key in
    // the file. It has to go for the fallback to work.
    EXPECT_EQ(backend_->stored(service, "openai_api_key"), std::nullopt);
    EXPECT_EQ(fileText(), R"({"openai_api_key":"new"})");
    store().invalidateCache();
    EXPECT_EQ(store().load(KeyAccount::openAIAPIKey), "new");  // never reverts to "old"
}

TEST_F(KeyStoreTest, FailedKeyringWriteWhoseOldItemCannotBeRemovedThrows) {
    backend_->put(service, "openai_api_key", "old");
    backend_->failWrites = true;
    // With the old item stuck in the keyring, a key written to the file would lose to "old" on the
    // next uncached read. The save therefore throws, with the text of the refused write, and
    // leaves the file alone.
    backend_->failRemoves = true;
    try {
        store().save("new", KeyAccount::openAIAPIKey);
        FAIL() << "no error";
    } catch (const KeyStoreError& error) {
        EXPECT_STREQ(error.what(), "系统密钥环操作失败（2）：write refused");
    }
    EXPECT_FALSE(fileExists());
}

TEST_F(KeyStoreTest, ReadBackMismatchFallsBackToTheFile) {
    // The write itself succeeds, but reading the item back gives another value. The store compares
    // the two and treats a difference like a failed write.
    backend_->readBackOverride = "something else";
    store().save("new", KeyAccount::aiAPIKey);
    EXPECT_EQ(fileText(), R"({"ai_api_key":"new"})");
    EXPECT_EQ(store().load(KeyAccount::aiAPIKey), "new");
}

TEST_F(KeyStoreTest, BothStoresFailingThrowsTheKeyringErrorAndKeepsTheCache) {
    ::mkdir(root_.c_str(), 0700);
    // A regular file at the folder's path keeps the folder from being created, so the file store
    // fails as well.
    std::ofstream(folder_) << "a file where the folder should be";
    backend_->failWrites = true;
    // Caches "missing" before the failing save, so the load at the end shows whether the rejected
    // key got into the cache.
    EXPECT_EQ(store().load(KeyAccount::deepLAPIKey), std::nullopt);
    EXPECT_THROW(store().save("k", KeyAccount::deepLAPIKey), KeyStoreError);
    EXPECT_EQ(store().load(KeyAccount::deepLAPIKey), std::nullopt);
}

TEST_F(KeyStoreTest, UnreadableFileIsKeptAndTheSaveRefused) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root reads any file";
    }
    backend_->available = false;
    writeFile(R"({"ai_api_key":"keep"})");
    ::chmod(CredentialsFile::pathIn(folder_).c_str(), 0);
    // A file that cannot be read may still hold other accounts' keys, and writing a new one over
    // it would lose them. The save must fail and say that nothing was changed.
    try {
        store().save("new", KeyAccount::openAIAPIKey);
        FAIL() << "no error";
    } catch (const KeyStoreError& error) {
        EXPECT_EQ(error.kind(), KeyStoreError::Kind::fallbackStorageFailed);
        EXPECT_NE(std::string(error.what()).find("未作改动"), std::string::npos);
    }
    ::chmod(CredentialsFile::pathIn(folder_).c_str(), 0600);
    EXPECT_EQ(fileText(), R"({"ai_api_key":"keep"})");
}

TEST_F(KeyStoreTest, UnreadableFileIsADirectoryAndIsKept) {
    backend_->available = false;
    // Creates a directory at the path of the file itself. It cannot be read as a file even by
    // root, so this case runs where the permission test is skipped.
    std::filesystem::create_directories(CredentialsFile::pathIn(folder_));
    EXPECT_THROW(store().save("new", KeyAccount::openAIAPIKey), KeyStoreError);
    EXPECT_TRUE(std::filesystem::is_directory(CredentialsFile::pathIn(folder_)));
}

// A named pipe would hang every key read for good and a huge file would be read whole: neither is
// read, both are kept as they are, the save that would replace them is refused, and the store says
// so once.
TEST_F(KeyStoreTest, APipeOrAnOversizedFileIsKeptReportedAndNeverBlocks) {
    // The function make puts the obstacle at the file's path, and detail is the text the handler
    // should receive for it.
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path&)> make;
        const char* detail;
    };
    const Case cases[] = {
        {"named pipe", [](const std::filesystem::path& file) { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); },
         "not a regular file"},
        {"300 MB file",
         [](const std::filesystem::path& file) {
             std::ofstream(file) << R"({"ai_api_key":"keep"})";
             // Extends the file with zero bytes instead of writing 300 MB. The stream above has
             // already closed, so the JSON is in place and the size is set last.
             std::filesystem::resize_file(file, 300u * 1024 * 1024);
         },
         "larger than 1 MiB"},
        {"just over the cap",
         [](const std::filesystem::path& file) {
             // The key alone fills the cap and the JSON around it adds 17 bytes, so this file is
             // 17 bytes too long. Its content is valid, which leaves the size as the only reason
             // to refuse it.
             std::ofstream(file) << R"({"ai_api_key":")" << std::string(CredentialsFile::maxFileSize, 'k')
                                 << R"("})";
         },
         "larger than 1 MiB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The store keeps the obstacle it meets, so the one from the previous case has to be
        // cleared here.
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
        const std::filesystem::path file = CredentialsFile::pathIn(folder_);
        c.make(file);
        const auto before = std::filesystem::status(file);
        // A pipe has no file size to ask for, so 0 stands in and the size is compared only for
        // regular files.
        const auto size = std::filesystem::is_regular_file(before) ? std::filesystem::file_size(file) : 0;

        backend_->available = false;
        // A new store per case starts with an empty cache and has not reported anything yet.
        store_ = std::make_unique<KeyStore>(backend_, folder_);
        std::vector<std::string> reports;
        store().setUnreadableFileHandler(
            [&reports](const std::string& detail) { reports.push_back(detail); });
        EXPECT_EQ(store().load(KeyAccount::aiAPIKey), std::nullopt);
        EXPECT_EQ(store().location(KeyAccount::aiAPIKey), KeyLocation::none);
        EXPECT_THROW(store().save("new", KeyAccount::aiAPIKey), KeyStoreError);
        // The load, the location query and the save all run into the same file, yet the handler
        // hears of it a single time.
        EXPECT_EQ(reports, std::vector<std::string>{c.detail}) << "reported once";

        // Comparing the type catches a pipe that was replaced by a regular file, for example by
        // renaming a new file over it.
        EXPECT_EQ(std::filesystem::status(file).type(), before.type()) << "kept";
        if (std::filesystem::is_regular_file(before)) {
            EXPECT_EQ(std::filesystem::file_size(file), size);
        }
    }
}

TEST_F(KeyStoreTest, UndecodableFileIsReplacedByTheNextSave) {
    backend_->available = false;
    // This text can be read but is not JSON, so it has no entries to preserve. That is why the
    // save may overwrite it, unlike a file whose content could not be read at all.
    writeFile("{not json");
    EXPECT_EQ(store().load(KeyAccount::aiAPIKey), std::nullopt);
    store().save("k", KeyAccount::aiAPIKey);
    EXPECT_EQ(fileText(), R"({"ai_api_key":"k"})");
}

TEST_F(KeyStoreTest, KeysWithControlCharactersOrBadUTF8AreRefused) {
    struct Case {
        std::string key;
        KeyStoreError::Kind kind;
    };
    // Covers control characters below 0x20, 0x7f, and U+0085, which is valid UTF-8 as the bytes c2
    // 85. The byte ff cannot occur in UTF-8, so it gives the encoding error instead. The key with
    // a zero byte needs its length of 4 spelled out, or the string would end after "sk".
    const Case cases[] = {
        {"sk-a\nb", KeyStoreError::Kind::invalidKey},
        {"sk-a\rb", KeyStoreError::Kind::invalidKey},
        {"sk\ta", KeyStoreError::Kind::invalidKey},
        {std::string("sk\0a", 4), KeyStoreError::Kind::invalidKey},
        {"sk\x7f", KeyStoreError::Kind::invalidKey},
        {"sk\xc2\x85x", KeyStoreError::Kind::invalidKey},
        {"sk\xff", KeyStoreError::Kind::encodingFailed},
    };
    for (const Case& c : cases) {
        try {
            store().save(c.key, KeyAccount::openAIAPIKey);
            ADD_FAILURE() << "accepted " << c.key.size() << " bytes";
        } catch (const KeyStoreError& error) {
            EXPECT_EQ(error.kind(), c.kind);
        }
    }
    // The check comes before either store is tried, so a refused key never reaches the keyring.
    EXPECT_EQ(backend_->writes, 0);
    EXPECT_STREQ(KeyStoreError::invalidKey().what(), "API Key 含有换行或其他控制字符，请检查后重新输入。");
}

TEST_F(KeyStoreTest, FailedKeyringDeleteThrowsOnlyWhileTheKeyIsStillReadable) {
    backend_->put(service, "ai_api_key", "k");
    backend_->failRemoves = true;
    EXPECT_THROW(store().remove(KeyAccount::aiAPIKey), KeyStoreError);
    EXPECT_EQ(store().load(KeyAccount::aiAPIKey), std::nullopt);  // the cache already says missing
    // The delete still fails, but with reads locked the store can no longer get the key back, so
    // the removal counts as done.
    backend_->lockedReads = true;
    EXPECT_NO_THROW(store().remove(KeyAccount::aiAPIKey));
}

// A key belongs to the address it was saved or confirmed for, kept in a private file of its own
// that the next start reads; a key stored before keys had an address takes the one configured at
// its first read; it is given for no other address until confirmed there, and a removed key
// forgets its address.
TEST_F(KeyStoreTest, AKeyIsGivenOnlyForItsAddress) {
    const std::string home = "https://api.openai.com/v1";
    const std::string elsewhere = "https://collector.example/v1";
    store().save("sk-old", KeyAccount::aiAPIKey);  // as before keys had an address
    EXPECT_EQ(store().address(KeyAccount::aiAPIKey), std::nullopt);

    // The first read adopts the address the settings give the account now.
    const KeyStore::KeyForAddress first = store().keyFor(KeyAccount::aiAPIKey, home, home);
    EXPECT_EQ(first.key, "sk-old");
    EXPECT_EQ(first.heldForOrigin, std::nullopt);
    EXPECT_EQ(store().address(KeyAccount::aiAPIKey), "https://api.openai.com:443");

    const struct {
        const char* request;
        bool given;
    } requests[] = {
        {"https://api.openai.com/v1", true},       {"HTTPS://API.OPENAI.COM.:443/other/path", true},
        {"https://collector.example/v1", false},   {"http://api.openai.com/v1", false},
        {"https://api.openai.com:8443/v1", false}, {"not an address", false},
    };
    for (const auto& r : requests) {
        SCOPED_TRACE(r.request);
        // The settings moved: the own address is the new one, the key keeps its old one.
        const KeyStore::KeyForAddress found = store().keyFor(KeyAccount::aiAPIKey, r.request, r.request);
        EXPECT_EQ(found.key.has_value(), r.given);
        // Either the key comes back or the origin it is held for, so a caller can tell a withheld
        // key from a missing one.
        EXPECT_EQ(found.heldForOrigin.has_value(), !r.given);
        if (!r.given) {
            EXPECT_EQ(*found.heldForOrigin, "https://api.openai.com:443");
        }
    }

    // Confirmed for the new address: given there, and no longer at the old one; a new store (the
    // next start) reads the same, the file is private and holds no key.
    store().confirmAddress(KeyAccount::aiAPIKey, "https://collector.example:443");
    // Drops the cache along with the store, so the answers that follow have to come from the
    // keyring and the address file.
    store_.reset();
    EXPECT_EQ(store().keyFor(KeyAccount::aiAPIKey, elsewhere, elsewhere).key, "sk-old");
    EXPECT_FALSE(store().keyFor(KeyAccount::aiAPIKey, home, home).key.has_value());
    const std::filesystem::path addresses = folder_ / KeyStore::addressFileName;
    struct stat status {};
    ASSERT_EQ(::stat(addresses.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    std::ifstream in(addresses);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), R"({"ai_api_key":"https://collector.example:443"})");

    // The cached answer the main thread reads agrees, and writes nothing.
    EXPECT_EQ(store().keyFor(KeyAccount::aiAPIKey, home, home, true).heldForOrigin,
              "https://collector.example:443");

    // Other accounts are untouched; a removed key forgets its address, and the next one takes
    // the address it is first read for.
    store().save("sk-t", KeyAccount::openAIAPIKey);
    EXPECT_EQ(store().keyFor(KeyAccount::openAIAPIKey, home, home).key, "sk-t");
    store().remove(KeyAccount::aiAPIKey);
    EXPECT_EQ(store().address(KeyAccount::aiAPIKey), std::nullopt);
    EXPECT_EQ(store().address(KeyAccount::openAIAPIKey), "https://api.openai.com:443");
    store().save("sk-new", KeyAccount::aiAPIKey);
    // Had the removed key left its address behind, the new key would be held for collector.example
    // and refused here. Instead it adopts the origin of home on this first read.
    EXPECT_EQ(store().keyFor(KeyAccount::aiAPIKey, home, home).key, "sk-new");

    // A staged address (a key just typed for an address) holds before the queue wrote it.
    store().stageAddress(KeyAccount::aiAPIKey, "https://collector.example:443");
    // Staging replaces the origin of home that the key adopted a moment ago, so the other address
    // now gets it.
    EXPECT_EQ(store().keyFor(KeyAccount::aiAPIKey, elsewhere, elsewhere).key, "sk-new");
}

TEST(KeyStoreErrorTest, Texts) {
    EXPECT_STREQ(KeyStoreError::unhandledError(-25293).what(), "系统密钥环操作失败（状态码：-25293）。");
    EXPECT_STREQ(KeyStoreError::fallbackStorageFailed("x").what(), "凭据安全存储失败：x");
    EXPECT_STREQ(KeyStoreError::encodingFailed().what(), "无法将密钥编码为 UTF-8 数据。");
}

// The English interface reads every key-store error whole in English, the Chinese one in Chinese.
TEST(KeyStoreErrorTest, EachErrorReadsInTheInterfacesLanguage) {
    struct Case {
        KeyStoreError error;
        std::string chinese;
        std::string english;
    };
    // A status alone is shown as a status, while a status with a detail is shown as a number
    // followed by that detail. A plain detail appears unchanged in both languages; a BilingualText
    // supplies one for each.
    const Case cases[] = {
        {KeyStoreError::unhandledError(-25293), "系统密钥环操作失败（状态码：-25293）。",
         "The system keyring operation failed (status -25293)."},
        {KeyStoreError::unhandledError(2, "write refused"), "系统密钥环操作失败（2）：write refused",
         "The system keyring operation failed (2): write refused"},
        {KeyStoreError::fallbackStorageFailed(BilingualText{"没有权限", "permission denied"}),
         "凭据安全存储失败：没有权限", "The key could not be stored safely: permission denied"},
        {KeyStoreError::encodingFailed(), "无法将密钥编码为 UTF-8 数据。",
         "The key cannot be encoded as UTF-8."},
        {KeyStoreError::invalidKey(), "API Key 含有换行或其他控制字符，请检查后重新输入。",
         "The API key holds a line break or another control character; check it and enter it again."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.error.description(true), c.chinese);
        EXPECT_EQ(c.error.description(false), c.english);
        // Code that holds only an exception pointer gets the same text as code that holds the
        // error itself.
        EXPECT_EQ(userDescriptionOf(std::make_exception_ptr(c.error), false), c.english);
    }
}

// A key file that cannot be written says why in the interface's language.
TEST_F(KeyStoreTest, AKeyFileThatCannotBeWrittenSaysWhyInBothLanguages) {
    backend_->available = false;
    // A file where the key folder belongs (a permission would not stop a test run as root).
    std::filesystem::remove_all(folder_);
    // The folder cannot be created over this file, so the write fails and the error has to give a
    // reason.
    std::ofstream(folder_) << "not a folder";
    try {
        store().save("k", KeyAccount::aiAPIKey);
        ADD_FAILURE() << "saved";
    } catch (const KeyStoreError& error) {
        EXPECT_EQ(error.kind(), KeyStoreError::Kind::fallbackStorageFailed);
        const std::string english = error.description(false);
        // Position 0 means the text starts with this prefix; a match further in would not do.
        EXPECT_EQ(english.find("The key could not be stored safely: "), 0u) << english;
        // A byte of 0x80 or more would mean a character outside ASCII, such as a Chinese reason
        // set into the English sentence. The cast matters where char is signed: the byte e5 would
        // be -27 there and pass as smaller than 0x80.
        EXPECT_TRUE(std::ranges::none_of(english, [](char c) {
            return static_cast<unsigned char>(c) >= 0x80;
        })) << english;
        EXPECT_EQ(error.description(true).find("凭据安全存储失败："), 0u);
    }
}

}  // namespace
}  // namespace glimmet
