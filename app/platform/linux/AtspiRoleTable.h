#pragma once

#include <QVariant>
#include <optional>
#include <string>

namespace glimmet {

// The port's role name for an AT-SPI role name ("password text" -> "secureTextField").
struct AtspiTranslatedRole {
    std::string role;
    std::optional<std::string> subrole;
};
AtspiTranslatedRole atspiTranslateRole(const std::string& atspiRoleName);

// The standard name of an element's role, from the GetRole number it answered.
std::optional<std::string> atspiRoleName(const std::optional<QVariant>& number);

}  // namespace glimmet
