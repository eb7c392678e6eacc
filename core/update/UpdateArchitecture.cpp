#include "core/update/UpdateArchitecture.h"

namespace glimmet {

std::string_view rawValue(UpdateArchitecture architecture) {
    switch (architecture) {
        case UpdateArchitecture::arm64:
            return "arm64";
        case UpdateArchitecture::x86_64:
            return "x86_64";
    }
    return "x86_64";
}

namespace UpdateArchitectures {

std::vector<std::string_view> preferredPlatformKeys(UpdateArchitecture architecture) {
    if (architecture == UpdateArchitecture::arm64) {
        return {arm64PlatformKey, universalPlatformKey, x64PlatformKey};
    }
    return {x64PlatformKey, universalPlatformKey};
}

}  // namespace UpdateArchitectures

}  // namespace glimmet
