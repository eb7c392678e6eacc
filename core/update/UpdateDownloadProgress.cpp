/*
 * Builds a progress report from raw counts: 50 of 200 gives 0.25, 300 of 200 gives 1, and a total
 * of -1 leaves 0.
 */
#include "core/update/UpdateDownloadProgress.h"

#include <algorithm>

namespace glimmet {

UpdateDownloadProgress::UpdateDownloadProgress(std::int64_t written, std::int64_t total)
    : bytesWritten(std::max<std::int64_t>(0, written)), totalBytes(total) {
    if (total >= 1) {
        fractionCompleted = std::clamp(static_cast<double>(written) / static_cast<double>(total), 0.0, 1.0);
    }
}

}  // namespace glimmet
