#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/platform/ApplicationCatalogue.h"
#include "app/platform/ApplicationDirectory.h"
#include "core/config/AskAITargetConfig.h"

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

// What a person reads for an application the desktop does not have: "Not Installed" where a Linux
// application of that identity is known, "Not on This Computer" for an identity no Linux
// application is known by (settings written on another system keep identifiers such as
// com.openai.chat, whose application Linux may not have at all).
std::string missingText(const std::string& identity, bool isChineseUI);

// A built-in desktop AI target whose application has no Linux build from its maker (settings keep
// its identifier; a build someone else packaged is found when installed).
bool hasNoLinuxBuild(const AskAITargetConfig& target);
// What a person reads for a desktop AI target that is not found: "No Linux App" for those, else
// as missingText.
std::string missingTargetText(const AskAITargetConfig& target, bool isChineseUI);

}  // namespace DesktopApplications
}  // namespace glimmet
