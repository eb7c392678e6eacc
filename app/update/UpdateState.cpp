/*
 * Answers questions about the updater's current case by looking only at the variant in `value`:
 * which cases count as work in progress, which carry a release and which name a package on disk.
 */
#include "app/update/UpdateState.h"

#include <system_error>

namespace glimmet {

bool UpdateState::isBusy() const {
    return is<downloading>() || is<verifying>() || is<installing>() || is<checking>();
}

std::optional<AvailableUpdateInfo> UpdateState::availableUpdateInfo() const {
    return std::visit(
        [](const auto& c) -> std::optional<AvailableUpdateInfo> {
            using C = std::decay_t<decltype(c)>;
            // `c` is a const reference, so its type must be decayed to match a case. A new case
            // with `info` has to be listed here, or it reports none.
            if constexpr (std::is_same_v<C, available> || std::is_same_v<C, downloading> ||
                          std::is_same_v<C, verifying> || std::is_same_v<C, readyToInstall> ||
                          std::is_same_v<C, installing> || std::is_same_v<C, manualInstallRequired>) {
                return c.info;
            } else {
                return std::nullopt;
            }
        },
        value);
}

std::optional<std::filesystem::path> UpdateState::downloadedFile() const {
    if (const auto* ready = as<readyToInstall>()) {
        return ready->downloadedFile;
    }
    if (const auto* manual = as<manualInstallRequired>()) {
        return manual->downloadedFile;
    }
    return std::nullopt;
}

bool UpdateState::hasVerifiedDownload() const {
    const auto file = downloadedFile();
    // With an error code, a path that cannot be examined counts as missing instead of throwing.
    std::error_code error;
    return file && std::filesystem::exists(*file, error);
}

}  // namespace glimmet
