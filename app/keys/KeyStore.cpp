/*
 * Keeps each account's key in a keyring, or in a plaintext file where the keyring is unusable or
 * fails, together with the origin the key may be sent to. lock_ serialises work on the keyring and
 * the files and may be held for long; cacheLock_ guards values in memory and is held briefly.
 * Where both are needed lock_ comes first, and methods ending in Locked expect it to be held.
 * stage, unstage, stageAddress and the cached lookups take cacheLock_ alone, so they do not wait
 * for a keyring. keyFor joins key and origin to decide what a request gets.
 */
#include "app/keys/KeyStore.h"

#include "app/keys/CredentialsFile.h"
#include "app/keys/KeyStoreError.h"
#include "core/net/EndpointOrigin.h"
#include "core/support/TrimWhitespaceAndNewlines.h"
#include "core/support/Utf8.h"

namespace glimmet {

namespace {

std::optional<std::string> nonBlank(std::string_view text) {
    const std::string_view trimmed = unicode::trimWhitespaceAndNewlines(text);
    return trimmed.empty() ? std::nullopt : std::optional<std::string>(trimmed);
}

// A key with a line break or control character would break a request header.
bool holdsControlCharacter(std::string_view key) {
    for (std::size_t i = 0; i < key.size(); ++i) {
        const auto byte = static_cast<unsigned char>(key[i]);
        if (byte < 0x20 || byte == 0x7f) {
            return true;
        }
        // C1 controls, U+0080 to U+009F, are C2 80 to C2 9F in UTF-8.
        if (byte == 0xc2 && i + 1 < key.size()) {
            const auto next = static_cast<unsigned char>(key[i + 1]);
            // U+0085 (C2 85) is refused, while U+00A9 (C2 A9) is an ordinary character and passes.
            if (next >= 0x80 && next <= 0x9f) {
                return true;
            }
        }
    }
    return false;
}

BilingualText unreadableFileDetail(const BilingualText& detail) {
    return BilingualText{"凭据文件无法读取（", "the key file cannot be read ("} + detail +
           BilingualText{"），为免丢失其中的其他密钥，未作改动。",
                         "); it was left unchanged so that its other keys are not lost."};
}

}  // namespace

KeyStore::KeyStore(std::shared_ptr<SecretBackend> backend, std::filesystem::path folder)
    : backend_(std::move(backend)), folder_(std::move(folder)) {}

// Probes the backend once and keeps the answer, a no included; invalidateCache does not reset it.
// A null backend counts as unusable.
bool KeyStore::keyringUsableLocked() {
    if (const auto known = cachedKeyringUsable()) {
        return *known;
    }
    const bool usable = backend_ && backend_->isAvailable();
    const std::lock_guard cache(cacheLock_);
    keyringUsable_ = usable;
    return usable;
}

std::optional<bool> KeyStore::cachedKeyringUsable() const {
    const std::lock_guard cache(cacheLock_);
    return keyringUsable_;
}

// The outer optional is empty when the account has not been read; an empty inner one means it was
// read and has no key.
std::optional<std::optional<std::string>> KeyStore::cached(KeyAccount account) const {
    const std::lock_guard cache(cacheLock_);
    if (const auto found = cache_.find(account); found != cache_.end()) {
        return found->second;
    }
    return std::nullopt;
}

void KeyStore::stage(KeyAccount account, const std::optional<std::string>& key) {
    remember(account, key);
}

// Undoes a stage after a failed change, so the next load asks the stores again. The entry goes
// only if it still equals the value staged, which spares a newer one.
void KeyStore::unstage(KeyAccount account, const std::optional<std::string>& key) {
    const std::lock_guard cache(cacheLock_);
    if (const auto found = cache_.find(account); found != cache_.end() && found->second == key) {
        cache_.erase(found);
    }
}

void KeyStore::remember(KeyAccount account, const std::optional<std::string>& key) {
    const std::lock_guard cache(cacheLock_);
    cache_[account] = key;
}

bool KeyStore::keyringUsable() {
    const std::lock_guard guard(lock_);
    return keyringUsableLocked();
}

std::optional<std::string> KeyStore::readKeyring(KeyAccount account) {
    if (!keyringUsableLocked()) {
        return std::nullopt;
    }
    const auto value = backend_->read(std::string(service), std::string(rawValue(account)));
    // No value, text that is not UTF-8 and a blank item all read as no key, which lets load go on
    // to the file.
    if (!value || !utf8::isValid(*value)) {
        return std::nullopt;
    }
    return nonBlank(*value);
}

void KeyStore::setUnreadableFileHandler(UnreadableFileHandler handler) {
    const std::lock_guard guard(lock_);
    unreadableFileHandler_ = std::move(handler);
    reportedUnreadable_.reset();
}

// Repeats of the same detail are dropped, since each read of the file would report it again. The
// handler runs with lock_ held.
void KeyStore::noteUnreadableFile(const std::string& detail) {
    if (reportedUnreadable_ == detail) {
        return;
    }
    reportedUnreadable_ = detail;
    if (unreadableFileHandler_) {
        unreadableFileHandler_(detail);
    }
}

std::optional<std::string> KeyStore::readFile(KeyAccount account) {
    const CredentialsFile::Contents contents = CredentialsFile::read(folder_);
    if (contents.state == CredentialsFile::Contents::State::unreadable) {
        noteUnreadableFile(contents.detail.english);
    }
    const auto found = contents.entries.find(std::string(rawValue(account)));
    if (found == contents.entries.end()) {
        return std::nullopt;
    }
    return nonBlank(found->second);
}

// Changes one entry and writes the rest back as read; an empty result means success. An
// undecodable file has no entries, so a new key replaces it.
std::optional<BilingualText> KeyStore::updateFile(KeyAccount account, const std::optional<std::string>& key) {
    CredentialsFile::Contents contents = CredentialsFile::read(folder_);
    using State = CredentialsFile::Contents::State;
    if (contents.state == State::unreadable) {
        noteUnreadableFile(contents.detail.english);
        return unreadableFileDetail(contents.detail);
    }
    const std::string name(rawValue(account));
    if (key) {
        contents.entries[name] = *key;
    } else if (contents.entries.erase(name) == 0) {
        return std::nullopt;
    }
    if (contents.entries.empty()) {
        return CredentialsFile::remove(folder_);
    }
    return CredentialsFile::write(folder_, contents.entries);
}

std::optional<std::string> KeyStore::load(KeyAccount account) {
    if (auto known = cached(account)) {
        return std::move(*known);
    }
    const std::lock_guard guard(lock_);
    // Another call may have read it while this one waited.
    if (auto known = cached(account)) {
        return std::move(*known);
    }
    std::optional<std::string> value = readKeyring(account);
    if (!value) {
        value = readFile(account);
    }
    // No key is remembered too, so an account without one is not looked up again on the next load.
    remember(account, value);
    return value;
}

std::string KeyStore::storableKey(std::string_view key) {
    // Trimmed before the checks: a pasted key ending in a line break passes, one with a break in
    // the middle throws. An empty result is valid and means removal.
    const std::string_view trimmed = unicode::trimWhitespaceAndNewlines(key);
    if (!utf8::isValid(trimmed)) {
        throw KeyStoreError::encodingFailed();
    }
    if (holdsControlCharacter(trimmed)) {
        throw KeyStoreError::invalidKey();
    }
    return std::string(trimmed);
}

void KeyStore::save(std::string_view key, KeyAccount account) {
    const std::string value = storableKey(key);
    if (value.empty()) {
        // Called before lock_ is taken, because remove takes it itself.
        remove(account);
        return;
    }
    const std::string name(rawValue(account));

    const std::lock_guard guard(lock_);
    if (!keyringUsableLocked()) {
        if (auto error = updateFile(account, value)) {
            throw KeyStoreError::fallbackStorageFailed(*error);
        }
        remember(account, value);
        return;
    }

    SecretBackend::Outcome outcome = backend_->write(std::string(service), name, value);
    // A write that reports success counts only if the same text comes back; a mismatch joins the
    // failure path below.
    if (outcome.ok && readKeyring(account) != value) {
        outcome = SecretBackend::Outcome::failure(keyringReadBackMismatch, "写入后读回的密钥与所存不一致。");
    }
    if (outcome.ok) {
        // The keyring holds it now: no plaintext copy stays behind.
        updateFile(account, std::nullopt);
        remember(account, value);
        return;
    }
    const KeyStoreError keyringError =
        outcome.code == keyringReadBackMismatch
            ? KeyStoreError::unhandledError(outcome.code,
                                            BilingualText{"写入后读回的密钥与所存不一致。",
                                                          "the key read back differs from the one "
                                                          "written."})
            : KeyStoreError::unhandledError(outcome.code, outcome.message);
    // An old keyring item would win over the file on the next load and bring the old key back.
    const SecretBackend::Outcome removed = backend_->remove(std::string(service), name);
    // A failed removal matters only if a key can still be read; an item that was not there is no
    // obstacle.
    if (!removed.ok && readKeyring(account)) {
        throw keyringError;
    }
    if (updateFile(account, value)) {
        throw keyringError;
    }
    // Reached when the keyring failed but the file took the key: save succeeds, and location then
    // answers file.
    remember(account, value);
}

void KeyStore::remove(KeyAccount account) {
    const std::lock_guard guard(lock_);
    SecretBackend::Outcome outcome;
    if (keyringUsableLocked()) {
        outcome = backend_->remove(std::string(service), std::string(rawValue(account)));
    }
    // Runs whatever the keyring answered, and errors are held until the end, so one failing place
    // does not keep the key in the other.
    const std::optional<BilingualText> fileError = updateFile(account, std::nullopt);
    remember(account, std::nullopt);
    try {
        // The next key is tied to where it is entered.
        setAddressLocked(account, std::nullopt);
    } catch (const KeyStoreError&) {
        // Gone from memory at least; a stale address only withholds a key until it is confirmed.
    }
    if (fileError) {
        throw KeyStoreError::fallbackStorageFailed(*fileError);
    }
    if (!outcome.ok && readKeyring(account)) {
        throw KeyStoreError::unhandledError(outcome.code, outcome.message);
    }
}

void KeyStore::invalidateCache() {
    const std::lock_guard guard(lock_);
    const std::lock_guard cache(cacheLock_);
    // Drops the keys only, staged ones included; addresses and the keyring probe stay.
    cache_.clear();
}

void KeyStore::loadAddressesLocked() {
    {
        const std::lock_guard cache(cacheLock_);
        if (addressesRead_) {
            return;
        }
    }
    // Read without cacheLock_, so lookups in memory do not wait for the disk; lock_, held by the
    // caller, keeps out a second reader.
    const CredentialsFile::Contents contents = CredentialsFile::read(folder_, addressFileName);
    std::map<KeyAccount, std::string> found;
    for (const KeyAccount account : EnumCases<KeyAccount>::values) {
        if (const auto entry = contents.entries.find(std::string(rawValue(account)));
            entry != contents.entries.end()) {
            found[account] = entry->second;
        }
    }
    const std::lock_guard cache(cacheLock_);
    addresses_ = std::move(found);
    addressesRead_ = true;
}

void KeyStore::setAddressLocked(KeyAccount account, const std::optional<std::string>& origin) {
    // The file is written whole, so the other accounts' addresses must be in memory first.
    loadAddressesLocked();
    std::map<KeyAccount, std::string> next;
    {
        const std::lock_guard cache(cacheLock_);
        next = addresses_;
    }
    if (origin) {
        next[account] = *origin;
    } else if (next.erase(account) == 0) {
        const std::lock_guard cache(cacheLock_);
        stagedAddresses_.erase(account);
        return;
    }
    std::map<std::string, std::string> entries;
    for (const auto& [key, value] : next) {
        entries[std::string(rawValue(key))] = value;
    }
    // An unwritable file keeps the addresses in memory for this run; the next start reads the old file.
    const std::optional<BilingualText> error =
        entries.empty() ? CredentialsFile::remove(folder_, addressFileName)
                        : CredentialsFile::write(folder_, entries, addressFileName);
    {
        const std::lock_guard cache(cacheLock_);
        // Saved and staged values change under one lock, so a lookup does not fall between them
        // and find no address.
        addresses_ = std::move(next);
        stagedAddresses_.erase(account);
    }
    if (error) {
        throw KeyStoreError::fallbackStorageFailed(*error);
    }
}

std::optional<std::string> KeyStore::address(KeyAccount account) {
    const std::lock_guard guard(lock_);
    loadAddressesLocked();
    return cachedAddress(account).value_or(std::nullopt);
}

std::optional<std::optional<std::string>> KeyStore::cachedAddress(KeyAccount account) const {
    const std::lock_guard cache(cacheLock_);
    // A staged address wins over the saved one and answers even before the file is read.
    if (const auto staged = stagedAddresses_.find(account); staged != stagedAddresses_.end()) {
        return std::optional<std::string>(staged->second);
    }
    if (!addressesRead_) {
        return std::nullopt;
    }
    const auto found = addresses_.find(account);
    return found == addresses_.end() ? std::optional<std::string>()
                                     : std::optional<std::string>(found->second);
}

void KeyStore::stageAddress(KeyAccount account, const std::string& origin) {
    const std::lock_guard cache(cacheLock_);
    stagedAddresses_[account] = origin;
}

void KeyStore::confirmAddress(KeyAccount account, const std::string& origin) {
    const std::lock_guard guard(lock_);
    setAddressLocked(account, origin);
}

void KeyStore::adoptAddress(KeyAccount account, const std::string& origin) {
    // load takes lock_ itself, so it comes first. Without a key there is nothing to tie an address
    // to.
    if (!load(account)) {
        return;
    }
    const std::lock_guard guard(lock_);
    loadAddressesLocked();
    if (cachedAddress(account).value_or(std::nullopt)) {
        return;
    }
    try {
        setAddressLocked(account, origin);
    } catch (const KeyStoreError&) {
        // Held in memory for this run; the next start adopts again.
    }
}

// Hands out the key only when the request's origin equals the one the key is tied to. With a key
// tied to origin A, a request to A gets it, while one to B gets heldForOrigin A and no key. With
// cachedOnly neither keyring nor files are touched, so an account not yet read looks as if it had
// no key.
KeyStore::KeyForAddress KeyStore::keyFor(KeyAccount account, std::string_view ownAddress,
                                         std::string_view requestAddress, bool cachedOnly) {
    KeyForAddress result;
    const std::optional<std::string> key =
        cachedOnly ? cached(account).value_or(std::nullopt) : load(account);
    if (!key) {
        return result;
    }
    std::optional<std::string> bound =
        cachedOnly ? cachedAddress(account).value_or(std::nullopt) : address(account);
    // A key without an address is taken to belong to ownAddress; that is saved only when
    // cachedOnly is off, since saving writes a file.
    if (!bound) {
        bound = endpointOrigin(ownAddress);
        if (bound && !cachedOnly) {
            adoptAddress(account, *bound);
        }
    }
    const std::optional<std::string> target = endpointOrigin(requestAddress);
    // Both origins must be known: an address that gives none matches nothing, not even another
    // such address.
    if (bound && target && *bound == *target) {
        result.key = key;
    } else {
        result.heldForOrigin = bound.value_or(std::string());
    }
    return result;
}

KeyLocation KeyStore::location(KeyAccount account) {
    const std::lock_guard guard(lock_);
    // Reads the stores and not the cache, so a staged key that is not stored yet is not reported.
    if (readKeyring(account)) {
        return KeyLocation::keyring;
    }
    return readFile(account) ? KeyLocation::file : KeyLocation::none;
}

}  // namespace glimmet
