#pragma once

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
    bool isTrusted() override {
        ++checks;
        return trusted;
    }
    bool prompt() override {
        ++prompts;
        trusted = trusted || grantOnPrompt;
        return trusted;
    }

    bool trusted = false;
    bool grantOnPrompt = false;
    int checks = 0;
    int prompts = 0;
};

class FakeLoginItemService final : public LoginItemService {
  public:
    Status status() override { return current; }
    void registerApp() override {
        ++registrations;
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
        fullAccess = fullAccess || statusAfterRequest;
        return answer;
    }

    bool fullAccess = false;
    bool statusAfterRequest = false;
    RequestResult answer;
};

class FakeSystemSettingsPanes final : public SystemSettingsPanes {
  public:
    bool open(const std::string& link) override {
        opened.push_back(link);
        return opens;
    }

    bool opens = true;
    std::vector<std::string> opened;
};

}  // namespace glimmet
