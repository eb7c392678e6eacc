#pragma once

#include <string>

#include "core/support/UserFacingError.h"

namespace glimmet {

// A failed save or delete of an API key; what() is the text the settings page shows.
class KeyStoreError : public UserFacingError {
  public:
    enum class Kind { unhandledError, fallbackStorageFailed, encodingFailed, invalidKey };

    // A keyring failure with the keyring's own code and text (the text may be empty). Both read in
    // the interface's language (description()); what() is the Chinese.
    static KeyStoreError unhandledError(int status, const BilingualText& systemMessage = {});
    static KeyStoreError fallbackStorageFailed(const BilingualText& detail);
    static KeyStoreError encodingFailed();
    // A key holding a line break or another control character.
    static KeyStoreError invalidKey();

    Kind kind() const { return kind_; }
    int status() const { return status_; }

  private:
    KeyStoreError(Kind kind, int status, const BilingualText& text);
    Kind kind_;
    int status_;
};

// The status given when the keyring accepted a write but gives something else back.
constexpr int keyringReadBackMismatch = -25293;

}  // namespace glimmet
