#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "app/keys/KeyAccount.h"
#include "app/platform/SecretBackend.h"

namespace glimmet {

// The user's API keys: in the system keyring when one is usable, otherwise in a private mirror
// file in the settings folder. Keys never go into the settings, an export or the log. One lock
// serialises every call and guards a cache of what was read, so repeated loads touch neither
// store; another process's change is seen after invalidateCache(). Any thread may call.
class KeychainStore {
  public:
    static constexpr std::string_view service = "app.harbisle.glimmet";

    KeychainStore(std::shared_ptr<SecretBackend> backend, std::filesystem::path folder);

    // The trimmed key, never empty; reads never fail and never ask the user.
    std::optional<std::string> load(KeyAccount account);
    bool hasKey(KeyAccount account) { return load(account).has_value(); }
    // Stores the trimmed key; a blank key deletes. Throws KeychainError.
    void save(std::string_view key, KeyAccount account);
    // Removes the key from both stores. Throws KeychainError.
    void remove(KeyAccount account);
    void invalidateCache();

    // Where the account's key is kept now (read from the stores, not the cache).
    KeyLocation location(KeyAccount account);
    // Whether a keyring answered the one probe of this store.
    bool keyringUsable();

    // Told, once for each new reason, when the mirror file exists but cannot be read (a named
    // pipe, a device, a folder, too large, no permission). The file is then left as it is. Called
    // on the thread that read the file, with the store's lock held: post elsewhere, do not call back.
    using UnreadableFileHandler = std::function<void(const std::string& detail)>;
    void setUnreadableFileHandler(UnreadableFileHandler handler);

  private:
    bool keyringUsableLocked();
    std::optional<std::string> readKeyring(KeyAccount account);
    std::optional<std::string> readFile(KeyAccount account);
    void noteUnreadableFile(const std::string& detail);
    // Sets or clears one entry of the mirror; the error text, or nothing.
    std::optional<std::string> updateFile(KeyAccount account, const std::optional<std::string>& key);

    std::shared_ptr<SecretBackend> backend_;
    std::filesystem::path folder_;
    std::mutex lock_;
    std::optional<bool> keyringUsable_;
    std::map<KeyAccount, std::optional<std::string>> cache_;
    UnreadableFileHandler unreadableFileHandler_;
    std::optional<std::string> reportedUnreadable_;
};

}  // namespace glimmet
