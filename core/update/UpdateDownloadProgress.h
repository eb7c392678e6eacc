#pragma once

#include <cstdint>

namespace glimmet {

// One progress report of a package download.
struct UpdateDownloadProgress {
    std::int64_t bytesWritten = 0;  // never negative
    std::int64_t totalBytes = 0;    // as announced; below 1 when no size is known
    double fractionCompleted = 0;   // 0 without a known size, else within 0 to 1

    UpdateDownloadProgress() = default;
    UpdateDownloadProgress(std::int64_t bytesWritten, std::int64_t totalBytes);

    bool operator==(const UpdateDownloadProgress&) const = default;
};

}  // namespace glimmet
