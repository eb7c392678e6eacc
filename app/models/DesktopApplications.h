#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/platform/ApplicationCatalogue.h"
#include "app/platform/ApplicationDirectory.h"

namespace glimmet {

// Running and installed applications as the rules page lists them: name and icon from the
// desktop file of the XDG data folders when there is one, else what the window says.
namespace DesktopApplications {

using Listing = ApplicationDirectory::RunningApp;

inline constexpr int iconPixels = 64;

// The desktop entry of an identity: by the identity itself, then by the Linux identities a
// well-known identifier stands for.
std::optional<DesktopEntry> entryFor(ApplicationCatalogue& catalogue, const std::string& identity);
// The entry's Name[lang] for the interface language, else its Name.
std::string localizedName(const DesktopEntry& entry, const std::string& language);

std::vector<Listing> running(ApplicationDirectory& directory, ApplicationCatalogue* catalogue,
                             const std::string& language);
std::optional<Listing> installed(ApplicationCatalogue& catalogue, const std::string& identity,
                                 const std::string& language);

}  // namespace DesktopApplications
}  // namespace glimmet
