/*
 * Ranks the platform keys for an architecture: arm64 can fall back to the x64 package, while
 * x86_64 is never given the arm64 key.
 */
#include "core/update/UpdateArchitecture.h"

namespace glimmet {

namespace UpdateArchitectures {

std::vector<std::string_view> preferredPlatformKeys(UpdateArchitecture architecture) {
    if (architecture == UpdateArchitecture::arm64) {
        return {arm64PlatformKey, universalPlatformKey, x64PlatformKey};
    }
    return {x64PlatformKey, universalPlatformKey};
}

}  // namespace UpdateArchitectures

}  // namespace glimmet
