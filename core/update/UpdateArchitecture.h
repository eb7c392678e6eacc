#pragma once

#include <array>
#include <string_view>
#include <vector>

#include "core/support/Enumeration.h"

namespace glimmet {

// Processor architecture of a build; decides which package of a manifest fits this machine.
enum class UpdateArchitecture { arm64, x86_64 };

template <>
struct EnumCases<UpdateArchitecture> {
    static constexpr std::array values{UpdateArchitecture::arm64, UpdateArchitecture::x86_64};
    static constexpr std::array<std::string_view, values.size()> names{"arm64", "x86_64"};
};

namespace UpdateArchitectures {

// The architecture this program was built for.
#if defined(__aarch64__)
inline constexpr UpdateArchitecture current = UpdateArchitecture::arm64;
#else
inline constexpr UpdateArchitecture current = UpdateArchitecture::x86_64;
#endif

// Platform keys in order of preference; the first is the native key.
std::vector<std::string_view> preferredPlatformKeys(UpdateArchitecture architecture);

inline constexpr std::string_view universalPlatformKey = "linux-universal";
inline constexpr std::string_view x64PlatformKey = "linux-x64";
inline constexpr std::string_view arm64PlatformKey = "linux-arm64";

}  // namespace UpdateArchitectures

}  // namespace glimmet
