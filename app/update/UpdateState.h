#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>

#include "app/update/ManualInstallReason.h"
#include "app/update/UpdateErrorStage.h"
#include "core/support/BilingualText.h"
#include "core/support/Date.h"
#include "core/update/UpdateCheckDecision.h"
#include "core/update/UpdateManifest.h"
#include "core/update/UpdateURL.h"

namespace glimmet {

// What the updater shows: one case with its values. Equal when the case and every value are.
struct UpdateState {
    // The last check found nothing newer; the newest version in its short form.
    struct upToDate {
        std::optional<std::string> latestVersion;
        bool operator==(const upToDate&) const = default;
    };
    struct available {
        AvailableUpdateInfo info;
        bool operator==(const available&) const = default;
    };
    // A release is announced but its package for this machine is not out yet.
    struct comingSoon {
        UpdateManifest manifest;
        std::optional<std::string> platformKey;
        UpdateURL downloadPageURL;
        bool operator==(const comingSoon&) const = default;
    };
    // The newest release needs a newer Linux kernel; `requiredOS` in its short form.
    struct incompatibleOS {
        std::string version;
        std::string requiredOS;
        UpdateURL downloadPageURL;
        bool operator==(const incompatibleOS&) const = default;
    };
    struct downloading {
        AvailableUpdateInfo info;
        double progress = 0;  // 0 to 1
        std::int64_t downloadedBytes = 0;
        std::int64_t totalBytes = -1;  // -1 when no size is known
        bool operator==(const downloading&) const = default;
    };
    struct verifying {
        AvailableUpdateInfo info;
        bool operator==(const verifying&) const = default;
    };
    struct readyToInstall {
        AvailableUpdateInfo info;
        std::filesystem::path downloadedFile;
        bool operator==(const readyToInstall&) const = default;
    };
    struct installing {
        AvailableUpdateInfo info;
        bool operator==(const installing&) const = default;
    };
    struct manualInstallRequired {
        AvailableUpdateInfo info;
        std::filesystem::path downloadedFile;
        ManualInstallReason reason = ManualInstallReason::notRunningFromAppBundle;
        UpdateURL downloadPageURL;
        bool operator==(const manualInstallRequired&) const = default;
    };
    // The last operation failed; `message` in both languages, so a later switch of the interface
    // language shows it in the new one.
    struct error {
        UpdateErrorStage stage = UpdateErrorStage::check;
        BilingualText message;
        std::optional<AvailableUpdateInfo> release;
        UpdateURL downloadPageURL;
        bool operator==(const error&) const = default;
    };
    struct idle {
        bool operator==(const idle&) const = default;
    };
    struct checking {
        bool operator==(const checking&) const = default;
    };

    using Value = std::variant<upToDate, available, comingSoon, incompatibleOS, downloading, verifying,
                               readyToInstall, installing, manualInstallRequired, error, idle, checking>;

    Value value = idle{};

    UpdateState() = default;
    template <typename Case>
    requires std::is_constructible_v<Value, Case> UpdateState(Case c)
        : value(std::move(c)) {}  // NOLINT(google-explicit-constructor)

    template <typename Case>
    bool is() const {
        return std::holds_alternative<Case>(value);
    }
    template <typename Case>
    const Case* as() const {
        return std::get_if<Case>(&value);
    }

    bool isChecking() const { return is<checking>(); }
    bool isBusy() const;
    // The offered update of every case that is about one; never that of an error or comingSoon.
    std::optional<AvailableUpdateInfo> availableUpdateInfo() const;
    bool hasAvailableUpdate() const { return availableUpdateInfo().has_value(); }
    // readyToInstall or manualInstallRequired whose package file exists now.
    bool hasVerifiedDownload() const;
    // The package file of readyToInstall or manualInstallRequired.
    std::optional<std::filesystem::path> downloadedFile() const;

    bool operator==(const UpdateState&) const = default;
};

// The last check that ended without an answer, when no check answered after it. A check the
// program started by itself says nothing at the time, so this is where it is seen later.
struct FailedUpdateCheck {
    Date at;
    BilingualText message;
    bool operator==(const FailedUpdateCheck&) const = default;
};

}  // namespace glimmet
