/*
 * Pins down at compile time that the case tables of the settings enums are dense, and turns three
 * of the choices into text: what a person reads, and for terminals the application identifier. The
 * lookups are plain switches that return views of string literals, so their results stay valid for
 * the life of the program and need no copy. The language is passed in by the caller, and nothing
 * here keeps state.
 */
#include "core/model/SettingsEnums.h"

namespace glimmet {

namespace {

// Declaration order is stored-name order, so every case must sit at its own index.
template <typename E>
constexpr bool casesAreDense() {
    const auto& values = EnumCases<E>::values;
    for (std::size_t i = 0; i < values.size(); ++i) {
        // For three cases the casts must give 0, 1, 2. A case listed out of order or skipped in
        // the middle fails here, because a case and its stored name are paired by index alone.
        if (static_cast<std::size_t>(values[i]) != i) {
            return false;
        }
    }
    return values.size() == EnumCases<E>::names.size();
}

// A new settings enum is checked once it is added to this list by hand. A failure stops the build,
// before a stored name can be read back as the wrong case.
static_assert(casesAreDense<TriggerMode>() && casesAreDense<CapsuleSkin>() && casesAreDense<CapsuleSize>() &&
              casesAreDense<CapsulePosition>() && casesAreDense<CapsuleDisplayMode>() &&
              casesAreDense<AppearanceScheme>() && casesAreDense<TerminalApp>() &&
              casesAreDense<TerminalRunMode>() && casesAreDense<TranslationEngine>() &&
              casesAreDense<AppRuleMode>() && casesAreDense<CustomActionMatchKind>() &&
              casesAreDense<CustomActionExecutionKind>() && casesAreDense<CustomActionOutputMode>() &&
              casesAreDense<AskAILaunchMode>() && casesAreDense<PolishStyle>());

}  // namespace

std::string_view displayName(TerminalApp app, bool isChineseUI) {
    switch (app) {
        case TerminalApp::formerDefault:
        case TerminalApp::terminal:
            return isChineseUI ? "终端" : "Terminal";
        case TerminalApp::ghostty:
            return "Ghostty";
        case TerminalApp::warp:
            return "Warp";
        case TerminalApp::kitty:
            return "Kitty";
    }
    // Reached by a value outside the enum, such as one cast from an integer. The switch has no
    // default, so the compiler can warn when a new case lacks its branch.
    return "";
}

std::string_view displayName(TranslationEngine engine, bool isChineseUI) {
    switch (engine) {
        case TranslationEngine::apertium:
            return isChineseUI ? "Apertium（本机）" : "Apertium (on-device)";
        case TranslationEngine::openAICompatible:
            return isChineseUI ? "OpenAI 兼容" : "OpenAI-compatible";
        case TranslationEngine::deepL:
            return "DeepL";
    }
    return "";
}

std::string_view bundleIdentifier(TerminalApp app) {
    switch (app) {
        // Unlike displayName, this lookup keeps formerDefault apart from terminal: both read as
        // Terminal, yet their identifiers differ.
        case TerminalApp::formerDefault:
            return "com.googlecode.iterm2";
        case TerminalApp::terminal:
            return "com.apple.Terminal";
        case TerminalApp::ghostty:
            return "com.mitchellh.ghostty";
        case TerminalApp::warp:
            return "dev.warp.Warp-Stable";
        case TerminalApp::kitty:
            return "net.kovidgoyal.kitty";
    }
    return "";
}

std::string_view displayName(PolishStyle style, bool isChineseUI) {
    switch (style) {
        case PolishStyle::natural:
            return isChineseUI ? "流畅自然" : "Natural";
        case PolishStyle::professional:
            return isChineseUI ? "专业商务" : "Professional";
        case PolishStyle::concise:
            return isChineseUI ? "精简干练" : "Concise";
        case PolishStyle::academic:
            return isChineseUI ? "学术正式" : "Academic";
        case PolishStyle::proofread:
            return isChineseUI ? "纠错校对" : "Proofread";
        case PolishStyle::custom:
            return isChineseUI ? "自定义风格" : "Custom";
    }
    return "";
}

}  // namespace glimmet
