/*
 * Keeps one key per account in the keyring or, failing that, in a file, and answers repeated loads
 * from a cache. A load asks the keyring first and the file second, so a save that falls back to
 * the file must first clear any older keyring entry. One non-recursive lock guards the cache, the
 * probe's answer and the handler; the private helpers expect it to be held and must not call a
 * public method that takes it.
 */
#include "app/keys/KeychainStore.h"

#include "app/keys/CredentialsFile.h"
#include "app/keys/KeychainError.h"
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
            if (next >= 0x80 && next <= 0x9f) {
                return true;
            }
        }
    }
    return false;
}

std::string unreadableFileDetail(const std::string& detail) {
    return "凭据文件无法读取（" + detail + "），为免丢失其中的其他密钥，未作改动。";
}

}  // namespace

KeychainStore::KeychainStore(std::shared_ptr<SecretBackend> backend, std::filesystem::path folder)
    : backend_(std::move(backend)), folder_(std::move(folder)) {}

bool KeychainStore::keyringUsableLocked() {
    if (!keyringUsable_) {
        // A null backend counts as no keyring. Either answer is kept for the life of the store,
        // and invalidateCache() does not reset it.
        keyringUsable_ = backend_ && backend_->isAvailable();
    }
    return *keyringUsable_;
}

bool KeychainStore::keyringUsable() {
    const std::lock_guard guard(lock_);
    return keyringUsableLocked();
}

std::optional<std::string> KeychainStore::readKeyring(KeyAccount account) {
    if (!keyringUsableLocked()) {
        return std::nullopt;
    }
    const auto value = backend_->read(std::string(service), std::string(rawValue(account)));
    // Text that is not UTF-8 counts as absent, as does a blank value below, so load() goes on to
    // the file.
    if (!value || !utf8::isValid(*value)) {
        return std::nullopt;
    }
    return nonBlank(*value);
}

void KeychainStore::setUnreadableFileHandler(UnreadableFileHandler handler) {
    const std::lock_guard guard(lock_);
    unreadableFileHandler_ = std::move(handler);
    // Forgetting the last reason lets a new handler hear of a problem already reported to the old
    // one.
    reportedUnreadable_.reset();
}

void KeychainStore::noteUnreadableFile(const std::string& detail) {
    // Only the latest reason is remembered: A, A, B, A reaches the handler three times.
    if (reportedUnreadable_ == detail) {
        return;
    }
    reportedUnreadable_ = detail;
    if (unreadableFileHandler_) {
        unreadableFileHandler_(detail);
    }
}

std::optional<std::string> KeychainStore::readFile(KeyAccount account) {
    const CredentialsFile::Contents contents = CredentialsFile::read(folder_);
    if (contents.state == CredentialsFile::Contents::State::unreadable) {
        noteUnreadableFile(contents.detail);
    }
    const auto found = contents.entries.find(std::string(rawValue(account)));
    if (found == contents.entries.end()) {
        return std::nullopt;
    }
    return nonBlank(found->second);
}

std::optional<std::string> KeychainStore::updateFile(KeyAccount account,
                                                     const std::optional<std::string>& key) {
    CredentialsFile::Contents contents = CredentialsFile::read(folder_);
    using State = CredentialsFile::Contents::State;
    // The file is rewritten whole from the entries just read, so writing without them would drop
    // the other accounts' keys.
    if (contents.state == State::unreadable) {
        noteUnreadableFile(contents.detail);
        return unreadableFileDetail(contents.detail);
    }
    const std::string name(rawValue(account));
    if (key) {
        contents.entries[name] = *key;
    } else if (contents.entries.erase(name) == 0) {
        // Clearing a key that is not there leaves the file untouched.
        return std::nullopt;
    }
    if (contents.entries.empty()) {
        return CredentialsFile::remove(folder_);
    }
    return CredentialsFile::write(folder_, contents.entries);
}

std::optional<std::string> KeychainStore::load(KeyAccount account) {
    const std::lock_guard guard(lock_);
    if (const auto cached = cache_.find(account); cached != cache_.end()) {
        return cached->second;
    }
    std::optional<std::string> value = readKeyring(account);
    if (!value) {
        value = readFile(account);
    }
    // A missing key is cached too, so an account without one does not ask both stores on every
    // load.
    cache_[account] = value;
    return value;
}

void KeychainStore::save(std::string_view key, KeyAccount account) {
    const std::string_view trimmed = unicode::trimWhitespaceAndNewlines(key);
    // Handled before the lock is taken, because remove() takes the same lock.
    if (trimmed.empty()) {
        remove(account);
        return;
    }
    if (!utf8::isValid(trimmed)) {
        throw KeychainError::encodingFailed();
    }
    // Only a control character inside the key gets this far: "abc\n" was trimmed to "abc", while
    // "ab\nc" throws.
    if (holdsControlCharacter(trimmed)) {
        throw KeychainError::invalidKey();
    }
    const std::string value(trimmed);
    const std::string name(rawValue(account));

    const std::lock_guard guard(lock_);
    if (!keyringUsableLocked()) {
        if (auto error = updateFile(account, value)) {
            throw KeychainError::fallbackStorageFailed(*error);
        }
        cache_[account] = value;
        return;
    }

    SecretBackend::Outcome outcome = backend_->write(std::string(service), name, value);
    // A reported success counts only once the same text comes back. readKeyring() trims, but value
    // is trimmed already, so an intact key compares equal.
    if (outcome.ok && readKeyring(account) != value) {
        outcome = SecretBackend::Outcome::failure(keyringReadBackMismatch, "写入后读回的密钥与所存不一致。");
    }
    if (outcome.ok) {
        // The keyring holds it now: no plaintext copy stays behind.
        updateFile(account, std::nullopt);
        cache_[account] = value;
        return;
    }
    // Built before the fallback is tried, so that if the fallback fails too, the caller still sees
    // the keyring's first error.
    const KeychainError keyringError = KeychainError::unhandledError(outcome.code, outcome.message);
    // An old keyring item would win over the file on the next load and bring the old key back.
    const SecretBackend::Outcome removed = backend_->remove(std::string(service), name);
    // A failed removal stops the fallback only while a key can still be read from the keyring.
    if (!removed.ok && readKeyring(account)) {
        throw keyringError;
    }
    // A returned text means that the file write failed as well.
    if (updateFile(account, value)) {
        throw keyringError;
    }
    cache_[account] = value;
}

void KeychainStore::remove(KeyAccount account) {
    const std::lock_guard guard(lock_);
    // Without a keyring this default stays as it is, and the last check cannot throw, since
    // readKeyring() then gives nothing.
    SecretBackend::Outcome outcome;
    if (keyringUsableLocked()) {
        outcome = backend_->remove(std::string(service), std::string(rawValue(account)));
    }
    // The file is cleared before either error is thrown, so a keyring failure does not keep its
    // copy alive.
    const std::optional<std::string> fileError = updateFile(account, std::nullopt);
    cache_[account] = std::nullopt;
    if (fileError) {
        throw KeychainError::fallbackStorageFailed(*fileError);
    }
    // A failed removal is an error only if the key still reads back.
    if (!outcome.ok && readKeyring(account)) {
        throw KeychainError::unhandledError(outcome.code, outcome.message);
    }
}

void KeychainStore::invalidateCache() {
    const std::lock_guard guard(lock_);
    cache_.clear();
}

KeyLocation KeychainStore::location(KeyAccount account) {
    const std::lock_guard guard(lock_);
    // Same order as load(): a key held in both stores is reported as being in the keyring.
    if (readKeyring(account)) {
        return KeyLocation::keyring;
    }
    return readFile(account) ? KeyLocation::file : KeyLocation::none;
}

}  // namespace glimmet
