/*
 * Replaces the accessibility, login item, reminders and settings pane services with plain fields
 * that a test sets and reads. The accessibility part can answer at once or queue its callbacks
 * until the test answers them, and it reports changes to a listener separately. The other classes
 * answer directly from their fields.
 */
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/platform/AccessibilityTrust.h"
#include "app/platform/LoginItemService.h"
#include "app/platform/RemindersAccess.h"
#include "app/platform/SystemSettingsPanes.h"

namespace glimmet {

class FakeAccessibilityTrust final : public AccessibilityTrust {
  public:
    void checkTrusted(Answer done) override {
        ++checks;
        if (!answersLater) {
            done(trusted);
            return;
        }
        waiting.push_back(std::move(done));
    }
    void prompt(Answer done) override {
        ++prompts;
        // A prompt can grant trust but never takes it away. The field changes here even when the
        // callback has to wait, and a later answer() overwrites it.
        trusted = trusted || grantOnPrompt;
        if (!answersLater) {
            done(trusted);
            return;
        }
        waiting.push_back(std::move(done));
    }
    void watch(Answer changed) override { listener = std::move(changed); }
    bool blockedBySession() const override { return blocked; }

    // A slow system answers the checks that wait for it.
    void answer(bool value) {
        trusted = value;
        // Moved to a local first, so a callback that asks again lands in the emptied `waiting` for
        // the next answer instead of growing the vector being looped over.
        auto callbacks = std::move(waiting);
        waiting.clear();
        for (auto& done : callbacks) {
            done(value);
        }
    }
    // The system changes the trust and says so.
    void change(bool value) {
        trusted = value;
        // Only the listener hears of a change; callbacks in `waiting` stay there until answer().
        if (listener) {
            listener(value);
        }
    }

    bool trusted = false;
    bool grantOnPrompt = false;
    bool blocked = false;
    int checks = 0;
    int prompts = 0;
    // Checks and prompts answer when the test says (`answer`), as a slow system does.
    bool answersLater = false;
    std::vector<Answer> waiting;
    Answer listener;
};

class FakeLoginItemService final : public LoginItemService {
  public:
    Status status() override { return current; }
    void registerApp() override {
        ++registrations;
        // The attempt is already counted, and the throw leaves `current` as it was, as a failed
        // registration would.
        if (failure) {
            throw UserFacingError(*failure);
        }
        current = Status::enabled;
    }
    void unregisterApp() override {
        ++unregistrations;
        if (failure) {
            throw UserFacingError(*failure);
        }
        current = Status::notRegistered;
    }

    Status current = Status::notRegistered;
    std::optional<std::string> failure;
    int registrations = 0;
    int unregistrations = 0;
};

class FakeRemindersAccess final : public RemindersAccess {
  public:
    bool hasFullAccess() override { return fullAccess; }
    RequestResult requestFullAccess() override {
        // Existing access is kept, whatever the request does. `answer` is scripted apart from it,
        // so a test can let the reply and the resulting access disagree.
        fullAccess = fullAccess || statusAfterRequest;
        return answer;
    }

    bool fullAccess = false;
    bool statusAfterRequest = false;
    RequestResult answer;
};

class FakeSystemSettingsPanes final : public SystemSettingsPanes {
  public:
    bool open(SystemSettingsPane pane) override {
        opened.push_back(pane);
        return opens;
    }

    bool opens = true;
    std::vector<SystemSettingsPane> opened;
};

}  // namespace glimmet
