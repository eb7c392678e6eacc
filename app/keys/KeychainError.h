#pragma once

#include <string>

#include "core/support/UserFacingError.h"

namespace glimmet {

// A failed save or delete of an API key; what() is the text the settings page shows.
class KeychainError : public UserFacingError {
  public:
    enum class Kind { unhandledError, fallbackStorageFailed, encodingFailed, invalidKey };

    // A keyring failure with the keyring's own code and text (the text may be empty). Both read in
    // the interface's language (description()); what() is the Chinese.
    static KeychainError unhandledError(int status, const BilingualText& systemMessage = {});
    static KeychainError fallbackStorageFailed(const BilingualText& detail);
    static KeychainError encodingFailed();
    // A key holding a line break or another control character.
    static KeychainError invalidKey();

    Kind kind() const { return kind_; }
    int status() const { return status_; }

  private:
    KeychainError(Kind kind, int status, const BilingualText& text);
    Kind kind_;
    int status_;
};

// The status given when the keyring accepted a write but gives something else back.
constexpr int keyringReadBackMismatch = -25293;

}  // namespace glimmet
