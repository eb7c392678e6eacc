#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/support/Enumeration.h"

// How a selection is best captured in an application, and which of its quirks the capture and
// replace paths allow for, looked up by application identifier (case and surrounding blanks ignored).
// Protected applications always get the disabled profile.
namespace glimmet::AppCompatMatrix {

// How the address of a browser's current tab is read.
enum class BrowserFamily { safari, chromium, arc, edge, firefox };

enum class CaptureStrategy {
    accessibilityOnly,      // never simulate a copy
    accessibilityThenCopy,  // fall back to a simulated copy
    copyPreferred,
    disabled,  // capture nothing
};

struct AppCompatProfile {
    CaptureStrategy strategy = CaptureStrategy::accessibilityThenCopy;
    // Switch the application into manual-accessibility mode before reading the selection.
    bool enableManualAccessibility = false;
    // Browsers only.
    std::optional<BrowserFamily> browserFamily = std::nullopt;
    // Anchor the capsule at the mouse when the selection's bounds are unusable.
    bool prefersMouseAnchorFallback = false;
    // Terminal emulators copy a selection by themselves.
    bool supportsCopyOnSelect = false;
    bool alwaysAttemptCopyFallback = false;

    static const AppCompatProfile disabled;
    static const AppCompatProfile defaultProfile;

    bool operator==(const AppCompatProfile&) const = default;
};

inline constexpr AppCompatProfile AppCompatProfile::disabled{CaptureStrategy::disabled};
inline constexpr AppCompatProfile AppCompatProfile::defaultProfile{CaptureStrategy::accessibilityThenCopy};

// The rows, keyed by lower-case identifier; built once on first use. The terminals' rows are the
// terminals of ProgramIdentities, each under every application id it goes by.
const std::unordered_map<std::string, AppCompatProfile>& profileTable();

AppCompatProfile profile(std::optional<std::string_view> bundleID);
// A terminal emulator's profile, whatever its identity or its row: the terminals' row, unless its
// own row (`own`) turns capture off.
AppCompatProfile terminalProfile(const AppCompatProfile& own);
std::optional<BrowserFamily> browserFamily(std::optional<std::string_view> bundleID);
bool shouldEnableManualAccessibility(std::optional<std::string_view> bundleID);
bool supportsCopyOnSelect(std::optional<std::string_view> bundleID);
// Write a result back through a synthetic paste rather than an Accessibility write.
bool prefersPasteForReplacement(std::optional<std::string_view> bundleID);
// The copy action writes the captured text to the clipboard itself (a few system agents).
bool prefersDirectClipboardCopy(std::optional<std::string_view> bundleID);

}  // namespace glimmet::AppCompatMatrix

namespace glimmet {

template <>
struct EnumCases<AppCompatMatrix::BrowserFamily> {
    static constexpr std::array values{
        AppCompatMatrix::BrowserFamily::safari, AppCompatMatrix::BrowserFamily::chromium,
        AppCompatMatrix::BrowserFamily::arc, AppCompatMatrix::BrowserFamily::edge,
        AppCompatMatrix::BrowserFamily::firefox};
    static constexpr std::array<std::string_view, values.size()> names{"safari", "chromium", "arc", "edge",
                                                                       "firefox"};
};

template <>
struct EnumCases<AppCompatMatrix::CaptureStrategy> {
    static constexpr std::array values{AppCompatMatrix::CaptureStrategy::accessibilityOnly,
                                       AppCompatMatrix::CaptureStrategy::accessibilityThenCopy,
                                       AppCompatMatrix::CaptureStrategy::copyPreferred,
                                       AppCompatMatrix::CaptureStrategy::disabled};
    static constexpr std::array<std::string_view, values.size()> names{
        "accessibilityOnly", "accessibilityThenPasteboard", "pasteboardPreferred", "disabled"};
};

}  // namespace glimmet
