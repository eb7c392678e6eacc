#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "core/support/Enumeration.h"

// The closed choices of the settings. Each is stored by its case name; a case that is a C++
// keyword carries a trailing underscore while its stored name stays the plain word.
namespace glimmet {

// How a selection raises the capsule.
enum class TriggerMode { auto_, hotkeyOnly, paused };

template <>
struct EnumCases<TriggerMode> {
    static constexpr std::array values{TriggerMode::auto_, TriggerMode::hotkeyOnly, TriggerMode::paused};
    static constexpr std::array<std::string_view, values.size()> names{"auto", "hotkeyOnly", "paused"};
};

// The capsule's look; the two automatic skins resolve to a concrete one when shown.
enum class CapsuleSkin { deepNavy, porcelainLight, liquidGlass, autoFollowSystem, autoHighContrast };

template <>
struct EnumCases<CapsuleSkin> {
    static constexpr std::array values{CapsuleSkin::deepNavy, CapsuleSkin::porcelainLight,
                                       CapsuleSkin::liquidGlass, CapsuleSkin::autoFollowSystem,
                                       CapsuleSkin::autoHighContrast};
    static constexpr std::array<std::string_view, values.size()> names{
        "deepNavy", "porcelainLight", "liquidGlass", "autoFollowSystem", "autoHighContrast"};
};

// The density of the capsule's metrics.
enum class CapsuleSize { compact, standard, large };

template <>
struct EnumCases<CapsuleSize> {
    static constexpr std::array values{CapsuleSize::compact, CapsuleSize::standard, CapsuleSize::large};
    static constexpr std::array<std::string_view, values.size()> names{"compact", "standard", "large"};
};

// The side of the selection the capsule prefers.
enum class CapsulePosition { above, below };

template <>
struct EnumCases<CapsulePosition> {
    static constexpr std::array values{CapsulePosition::above, CapsulePosition::below};
    static constexpr std::array<std::string_view, values.size()> names{"above", "below"};
};

// What each capsule button shows.
enum class CapsuleDisplayMode { iconAndText, iconOnly, textOnly };

template <>
struct EnumCases<CapsuleDisplayMode> {
    static constexpr std::array values{CapsuleDisplayMode::iconAndText, CapsuleDisplayMode::iconOnly,
                                       CapsuleDisplayMode::textOnly};
    static constexpr std::array<std::string_view, values.size()> names{"iconAndText", "iconOnly", "textOnly"};
};

// Appearance of the main window and the popover.
enum class AppearanceScheme { system, light, dark };

template <>
struct EnumCases<AppearanceScheme> {
    static constexpr std::array values{AppearanceScheme::system, AppearanceScheme::light,
                                       AppearanceScheme::dark};
    static constexpr std::array<std::string_view, values.size()> names{"system", "light", "dark"};
};

// The terminal application that runs a selected command.
enum class TerminalApp { formerDefault, terminal, ghostty, warp, kitty };

template <>
struct EnumCases<TerminalApp> {
    static constexpr std::array values{TerminalApp::formerDefault, TerminalApp::terminal,
                                       TerminalApp::ghostty, TerminalApp::warp, TerminalApp::kitty};
    static constexpr std::array<std::string_view, values.size()> names{"iTerm2", "terminal", "ghostty",
                                                                       "warp", "kitty"};
};

// Where the terminal runs the command.
enum class TerminalRunMode { newTab, currentWindow };

template <>
struct EnumCases<TerminalRunMode> {
    static constexpr std::array values{TerminalRunMode::newTab, TerminalRunMode::currentWindow};
    static constexpr std::array<std::string_view, values.size()> names{"newTab", "currentWindow"};
};

// The engine that translates.
enum class TranslationEngine { apertium, openAICompatible, deepL };

template <>
struct EnumCases<TranslationEngine> {
    static constexpr std::array values{TranslationEngine::apertium, TranslationEngine::openAICompatible,
                                       TranslationEngine::deepL};
    static constexpr std::array<std::string_view, values.size()> names{"apple", "openAICompatible", "deepL"};
};

// Whether the application list blocks or allows the automatic pop-up.
enum class AppRuleMode { exclude, include };

template <>
struct EnumCases<AppRuleMode> {
    static constexpr std::array values{AppRuleMode::exclude, AppRuleMode::include};
    static constexpr std::array<std::string_view, values.size()> names{"exclude", "include"};
};

// Which selections a custom action is offered for.
enum class CustomActionMatchKind { any, url, domainOrIP, path, command };

template <>
struct EnumCases<CustomActionMatchKind> {
    static constexpr std::array values{CustomActionMatchKind::any, CustomActionMatchKind::url,
                                       CustomActionMatchKind::domainOrIP, CustomActionMatchKind::path,
                                       CustomActionMatchKind::command};
    static constexpr std::array<std::string_view, values.size()> names{"any", "url", "domainOrIP", "path",
                                                                       "command"};
};

// How a custom action's template runs.
enum class CustomActionExecutionKind { urlScheme, shell, appleScript, shortcut };

template <>
struct EnumCases<CustomActionExecutionKind> {
    static constexpr std::array values{CustomActionExecutionKind::urlScheme, CustomActionExecutionKind::shell,
                                       CustomActionExecutionKind::appleScript,
                                       CustomActionExecutionKind::shortcut};
    static constexpr std::array<std::string_view, values.size()> names{"urlScheme", "shell", "appleScript",
                                                                       "shortcut"};
};

// Where a custom action's output goes.
enum class CustomActionOutputMode { bubble, copy, replace, silent };

template <>
struct EnumCases<CustomActionOutputMode> {
    static constexpr std::array values{CustomActionOutputMode::bubble, CustomActionOutputMode::copy,
                                       CustomActionOutputMode::replace, CustomActionOutputMode::silent};
    static constexpr std::array<std::string_view, values.size()> names{"bubble", "copy", "replace", "silent"};
};

// How an ask-AI target is reached.
enum class AskAILaunchMode { desktopApp, webURL, inlineAPI };

template <>
struct EnumCases<AskAILaunchMode> {
    static constexpr std::array values{AskAILaunchMode::desktopApp, AskAILaunchMode::webURL,
                                       AskAILaunchMode::inlineAPI};
    static constexpr std::array<std::string_view, values.size()> names{"desktopApp", "webURL", "inlineAPI"};
};

// The polish styles; `custom` uses the user's own instruction.
enum class PolishStyle { natural, professional, concise, academic, proofread, custom };

template <>
struct EnumCases<PolishStyle> {
    static constexpr std::array values{PolishStyle::natural,  PolishStyle::professional, PolishStyle::concise,
                                       PolishStyle::academic, PolishStyle::proofread,    PolishStyle::custom};
    static constexpr std::array<std::string_view, values.size()> names{"natural",  "professional", "concise",
                                                                       "academic", "proofread",    "custom"};
};

// What a person reads for a terminal choice: "Terminal" ("终端") for the desktop's own terminal,
// else "Ghostty", "Warp", "Kitty". Linux has no iTerm2: a stored iTerm2 runs in the desktop's
// terminal and is named as it.
std::string_view displayName(TerminalApp app, bool isChineseUI);
// The identifier by which the terminal application is found and launched.
std::string_view bundleIdentifier(TerminalApp app);

// The one name a person reads for a translation engine, on every page and in the result bubble:
// "Apertium（本机）" / "Apertium (on-device)" for the on-device engine (stored as `apple`),
// "OpenAI 兼容" / "OpenAI-compatible", "DeepL".
std::string_view displayName(TranslationEngine engine, bool isChineseUI);

// The style's Chinese name when isChineseUI, else its English name.
std::string_view displayName(PolishStyle style, bool isChineseUI);

}  // namespace glimmet
