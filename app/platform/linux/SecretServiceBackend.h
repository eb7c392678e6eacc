#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "app/platform/SecretBackend.h"

namespace glimmet {

// The Secret Service (GNOME Keyring, KWallet's bridge, KeePassXC). Items carry the attributes
// "service" and "account". The probe and the searches go over the Qt session bus; secrets travel
// only through libsecret's encrypted session, opened when an item is there to read or a key is
// written. Reads search without unlocking, so they never raise a prompt; a locked item reads as
// absent.
class SecretServiceBackend final : public SecretBackend {
  public:
    // Without a Secret Service, D-Bus activation can hang for about 25 s; the probe gives up
    // after `probeLimit`.
    explicit SecretServiceBackend(std::chrono::milliseconds probeLimit = std::chrono::seconds(2));
    ~SecretServiceBackend() override;
    SecretServiceBackend(const SecretServiceBackend&) = delete;
    SecretServiceBackend& operator=(const SecretServiceBackend&) = delete;

    bool isAvailable() override;
    std::optional<std::string> read(const std::string& service, const std::string& account) override;
    Outcome write(const std::string& service, const std::string& account, const std::string& secret) override;
    Outcome remove(const std::string& service, const std::string& account) override;

  private:
    struct State;
    // Opens libsecret's session once, within the probe's bound; false when it could not, and the
    // keyring counts as absent from then on.
    bool openSession();
    // A keyring that left a call unanswered past the bound counts as absent for the rest of the
    // session: each later call would wait as long again.
    void giveUp();

    std::chrono::milliseconds probeLimit_;
    std::unique_ptr<State> state_;
};

}  // namespace glimmet
