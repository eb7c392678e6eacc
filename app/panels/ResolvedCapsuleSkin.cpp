/*
 * Settles a configured skin against the system colour scheme in two steps: the automatic choices
 * become concrete skins first, then a concrete skin is judged dark or light, with liquid glass
 * still following the scheme.
 */
#include "app/panels/ResolvedCapsuleSkin.h"

namespace glimmet {

ResolvedCapsuleSkin resolveCapsuleSkin(CapsuleSkin skin, SystemColorScheme colorScheme) {
    const bool dark = colorScheme == SystemColorScheme::dark;
    switch (skin) {
        case CapsuleSkin::deepNavy:
            return ResolvedCapsuleSkin::deepNavy;
        case CapsuleSkin::porcelainLight:
            return ResolvedCapsuleSkin::porcelainLight;
        case CapsuleSkin::liquidGlass:
            return ResolvedCapsuleSkin::liquidGlass;
        case CapsuleSkin::autoFollowSystem:
            return dark ? ResolvedCapsuleSkin::deepNavy : ResolvedCapsuleSkin::porcelainLight;
        case CapsuleSkin::autoHighContrast:
            return dark ? ResolvedCapsuleSkin::porcelainLight : ResolvedCapsuleSkin::deepNavy;
    }
    // Reached just for a value outside the enumerators, such as a cast integer.
    return ResolvedCapsuleSkin::deepNavy;
}

bool isDarkToned(ResolvedCapsuleSkin skin, SystemColorScheme colorScheme) {
    switch (skin) {
        case ResolvedCapsuleSkin::deepNavy:
            return true;
        case ResolvedCapsuleSkin::porcelainLight:
            return false;
        case ResolvedCapsuleSkin::liquidGlass:
            return colorScheme == SystemColorScheme::dark;
    }
    // Matches the fallback of resolveCapsuleSkin(): deep navy counts as dark.
    return true;
}

}  // namespace glimmet
