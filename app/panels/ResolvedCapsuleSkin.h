#pragma once

#include <array>
#include <string_view>

#include "app/platform/SystemAppearance.h"
#include "core/model/SettingsEnums.h"
#include "core/support/Enumeration.h"

namespace glimmet {

// A concrete capsule skin, after an automatic one met the system appearance.
enum class ResolvedCapsuleSkin { deepNavy, porcelainLight, liquidGlass };

template <>
struct EnumCases<ResolvedCapsuleSkin> {
    static constexpr std::array values{ResolvedCapsuleSkin::deepNavy, ResolvedCapsuleSkin::porcelainLight,
                                       ResolvedCapsuleSkin::liquidGlass};
    static constexpr std::array<std::string_view, values.size()> names{"deepNavy", "porcelainLight",
                                                                       "liquidGlass"};
};

constexpr std::string_view rawValue(ResolvedCapsuleSkin value) {
    return EnumCases<ResolvedCapsuleSkin>::names[static_cast<std::size_t>(value)];
}

// The concrete skins stay; `autoFollowSystem` is deep navy in a dark appearance and porcelain in a
// light one; `autoHighContrast` the other way round. Evaluated on every render, so a change of the
// system appearance while the capsule shows takes effect at its next paint.
ResolvedCapsuleSkin resolveCapsuleSkin(CapsuleSkin skin, SystemColorScheme colorScheme);

// Deep navy always; liquid glass under a dark appearance.
bool isDarkToned(ResolvedCapsuleSkin skin, SystemColorScheme colorScheme);

}  // namespace glimmet
