#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/keys/KeyAccount.h"
#include "app/models/ControlSurface.h"

namespace glimmet {

// How the last key save or removal went; null message hides the line. Key fields shown together
// (the translate page's two cards) share one.
struct KeyStatusLine {
    std::optional<std::string> message;
    bool isError = false;
};

// One account's API key as a page edits it: the typed draft (never persisted), whether and where a
// key is stored, its save and removal with the status line and notice that report them. Main thread.
class APIKeyEditorModel {
  public:
    // The key's name leads the status line ("AI API key saved …"); without one the line is the
    // notice text itself.
    APIKeyEditorModel(ControlSurface& surface, KeyAccount account, std::string nameChinese = {},
                      std::string nameEnglish = {},
                      std::shared_ptr<KeyStatusLine> status = std::make_shared<KeyStatusLine>());

    // Called after a save or removal changed the page's state.
    std::function<void()> onChange;
    // Called once a key was stored or removed, before the status line says so.
    std::function<void()> afterKeyChange;

    KeyAccount account() const { return account_; }
    const std::string& draft() const { return draft_; }
    void edit(std::string text);
    bool canSave() const;

    bool hasKey() const { return location_ != KeyLocation::none; }
    KeyLocation location() const { return location_; }
    bool keyringUsable() const { return keyringUsable_; }
    // Where a key is kept, for the note beside the key field.
    std::string storageNote() const;
    // The save button names the store the key goes to.
    std::string saveButtonTitle() const;
    void refreshPresence();

    // Stores a typed key trimmed; a blank one does nothing. False only when storing failed: the
    // draft stays for a retry and the status line shows the error.
    bool save(std::string_view text);
    bool saveDraft() { return save(draft_); }
    void clear();

    const KeyStatusLine& status() const { return *status_; }
    const std::shared_ptr<KeyStatusLine>& sharedStatus() const { return status_; }
    void clearStatus() { *status_ = {}; }

  private:
    void fail(const std::exception& error);
    void succeeded(std::string message, const std::string& notice);
    void changed();

    ControlSurface& surface_;
    const KeyAccount account_;
    const std::string nameChinese_;
    const std::string nameEnglish_;
    const std::shared_ptr<KeyStatusLine> status_;
    std::string draft_;
    KeyLocation location_ = KeyLocation::none;
    bool keyringUsable_ = true;
};

}  // namespace glimmet
