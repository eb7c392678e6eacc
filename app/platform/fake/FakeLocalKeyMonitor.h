/*
 * Keeps one key handler at a time and ties its life to the token given to the installer.
 * Destroying the newest token clears the handler, and presses then report false. Tokens hold a
 * reference to the monitor, so it has to outlive them.
 */
#pragma once

#include <memory>

#include "app/platform/LocalKeyMonitor.h"

namespace glimmet {

// Holds the newest installed handler; tests press keys through it.
class FakeLocalKeyMonitor final : public LocalKeyMonitor {
  public:
    std::unique_ptr<Token> install(Handler handler) override {
        ++installs;
        if (!installable) {
            return nullptr;
        }
        auto token = std::make_unique<FakeToken>(*this);
        current = std::move(handler);
        active = token.get();
        return token;
    }

    bool isInstalled() const { return active != nullptr; }
    // What the program would do with the key: true when it was swallowed.
    bool press(std::uint32_t keyCode, std::uint64_t flags = 0) {
        if (active == nullptr || !current) {
            return false;
        }
        // The copy keeps the callable alive when the handler destroys its own token, which empties
        // `current` in the middle of the call.
        const Handler handler = current;
        return handler(keyCode, flags);
    }

    bool installable = true;
    int installs = 0;
    int removals = 0;

  private:
    class FakeToken final : public Token {
      public:
        explicit FakeToken(FakeLocalKeyMonitor& owner) : owner_(owner) {}
        ~FakeToken() override {
            ++owner_.removals;
            // An older token may die after a newer install; it counts as a removal but must leave
            // the newer handler alone.
            if (owner_.active == this) {
                owner_.active = nullptr;
                owner_.current = nullptr;
            }
        }

      private:
        FakeLocalKeyMonitor& owner_;
    };

    Handler current;
    const Token* active = nullptr;
};

}  // namespace glimmet
