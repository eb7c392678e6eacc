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
    // The keys queue's answers come back to this object.
    APIKeyEditorModel(const APIKeyEditorModel&) = delete;
    APIKeyEditorModel& operator=(const APIKeyEditorModel&) = delete;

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

    // Stores a typed key trimmed, off the main thread; a blank one does nothing. The status line
    // and the notice tell the outcome when it comes; a failure keeps the draft for a retry. False
    // when storing has failed by the time this returns (a key no store could take).
    bool save(std::string_view text);
    bool saveDraft() { return save(draft_); }
    void clear();
    // A save or removal waits for the keyring.
    bool isStoring() const { return storing_ > 0; }

    const KeyStatusLine& status() const { return *status_; }
    const std::shared_ptr<KeyStatusLine>& sharedStatus() const { return status_; }
    void clearStatus() { *status_ = {}; }

  private:
    void fail(const std::string& message);
    void succeeded(std::string message, const std::string& notice);
    void changed();
    // The outcomes of a save and a removal; an unanswered keyring is told, and its real outcome
    // still follows.
    void keyStored(const KeyOperationOutcome& outcome, const std::string& key);
    void keyRemoved(const KeyOperationOutcome& outcome);
    bool toldUnanswered(const KeyOperationOutcome& outcome);

    ControlSurface& surface_;
    const KeyAccount account_;
    const std::string nameChinese_;
    const std::string nameEnglish_;
    const std::shared_ptr<KeyStatusLine> status_;
    std::string draft_;
    KeyLocation location_ = KeyLocation::none;
    bool keyringUsable_ = true;
    int storing_ = 0;
    // Reports of the keys queue check this before touching the model.
    std::shared_ptr<bool> life_ = std::make_shared<bool>(true);
};

}  // namespace glimmet
