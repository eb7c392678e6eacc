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
#include "core/support/BilingualText.h"

namespace glimmet {

// The user's API keys: in the system keyring when one is usable, otherwise in a private mirror
// file in the settings folder. Keys never go into the settings, an export or the log. One lock
// serialises every call that reaches a store; a cache of what was read, behind a lock of its own
// that is never held while a store is asked, spares repeated loads both stores; another
// process's change is seen after invalidateCache(). Any thread may call; the main thread calls
// only cached() and cachedKeyringUsable(), which never wait for a store (a keyring behind an
// unlock prompt, or one that does not answer, would stop it).
class KeyStore {
  public:
    static constexpr std::string_view service = "app.harbisle.glimmet";
    // The file of the addresses the keys belong to, in the settings folder.
    static constexpr std::string_view addressFileName = ".key-addresses.json";

    KeyStore(std::shared_ptr<SecretBackend> backend, std::filesystem::path folder);

    // The trimmed key, never empty; reads never fail and never ask the user.
    std::optional<std::string> load(KeyAccount account);
    bool hasKey(KeyAccount account) { return load(account).has_value(); }
    // Stores the trimmed key; a blank key deletes. Throws KeyStoreError.
    void save(std::string_view key, KeyAccount account);
    // The key as save() would store it (trimmed; empty for a blank one); throws the KeyStoreError
    // of a key that no store could take (not UTF-8, a control character). Asks no store.
    static std::string storableKey(std::string_view key);
    // Removes the key from both stores. Throws KeyStoreError.
    void remove(KeyAccount account);
    void invalidateCache();
    // What a load would give without asking a store: the cached key (possibly none), or nothing
    // when the account was not read yet.
    std::optional<std::optional<std::string>> cached(KeyAccount account) const;
    // The probe's answer once it was made.
    std::optional<bool> cachedKeyringUsable() const;
    // What loads give from now on (a key, or none), before a save or removal under way reaches
    // the stores: a request made right after a key was typed uses it. Asks no store.
    void stage(KeyAccount account, const std::optional<std::string>& key);
    // Drops a staged key the stores did not take, unless a later one replaced it: the next load
    // reads what they hold.
    void unstage(KeyAccount account, const std::optional<std::string>& key);

    // The address (an origin, see endpointOrigin) the account's key belongs to: the one it was
    // saved or confirmed for. A key is sent to no other. Kept in a private file beside the mirror
    // (never in the settings, so an import cannot move it); none for a key stored before keys had
    // one, until adoptAddress() gives it one.
    std::optional<std::string> address(KeyAccount account);
    // What address() would give without reading the file, or nothing when it was not read yet.
    std::optional<std::optional<std::string>> cachedAddress(KeyAccount account) const;
    // Ties the account's key to `origin` (the person saved or confirmed it there). Throws
    // KeyStoreError when the file cannot be written.
    void confirmAddress(KeyAccount account, const std::string& origin);
    // What address() gives from now on, before confirmAddress() reaches the file (as stage()).
    void stageAddress(KeyAccount account, const std::string& origin);
    // A key that has no address yet takes `origin`, the one configured when it is first read.
    void adoptAddress(KeyAccount account, const std::string& origin);

    // The account's key for a request to `requestAddress`, where `ownAddress` is the address the
    // settings give the account (taken by a key that has none yet). `cachedOnly`: asks no store
    // and writes nothing (the main thread).
    struct KeyForAddress {
        std::optional<std::string> key;
        // Set when a key is stored but belongs to another address: it is not given.
        std::optional<std::string> heldForOrigin;
    };
    KeyForAddress keyFor(KeyAccount account, std::string_view ownAddress, std::string_view requestAddress,
                         bool cachedOnly = false);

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
    std::optional<BilingualText> updateFile(KeyAccount account, const std::optional<std::string>& key);

    void remember(KeyAccount account, const std::optional<std::string>& key);
    // The addresses, read from their file on first use; lock_ held.
    void loadAddressesLocked();
    void setAddressLocked(KeyAccount account, const std::optional<std::string>& origin);

    std::shared_ptr<SecretBackend> backend_;
    std::filesystem::path folder_;
    // Held while a store is asked; taken before cacheLock_, never after it.
    std::mutex lock_;
    mutable std::mutex cacheLock_;
    std::optional<bool> keyringUsable_;
    std::map<KeyAccount, std::optional<std::string>> cache_;
    bool addressesRead_ = false;
    std::map<KeyAccount, std::string> addresses_;
    std::map<KeyAccount, std::string> stagedAddresses_;
    UnreadableFileHandler unreadableFileHandler_;
    std::optional<std::string> reportedUnreadable_;
};

}  // namespace glimmet
