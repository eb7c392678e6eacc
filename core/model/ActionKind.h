#pragma once

#include <array>
#include <string_view>

#include "core/support/Enumeration.h"

namespace glimmet {

// Every action the capsule or the palette can offer. Settings refer to kinds by their stored names.
enum class ActionKind {
    spelling,
    math,
    colorPreview,
    openLink,
    revealInFileManager,
    cut,
    copy,
    paste,
    translate,
    askAI,
    polish,
    search,
    terminal,
    reminders,
    dictionary,
    qrCode,
    textTransform,
    ruvoRule,
    pallidoSearch,
    custom,
};

template <>
struct EnumCases<ActionKind> {
    static constexpr std::array values{
        ActionKind::spelling,
        ActionKind::math,
        ActionKind::colorPreview,
        ActionKind::openLink,
        ActionKind::revealInFileManager,
        ActionKind::cut,
        ActionKind::copy,
        ActionKind::paste,
        ActionKind::translate,
        ActionKind::askAI,
        ActionKind::polish,
        ActionKind::search,
        ActionKind::terminal,
        ActionKind::reminders,
        ActionKind::dictionary,
        ActionKind::qrCode,
        ActionKind::textTransform,
        ActionKind::ruvoRule,
        ActionKind::pallidoSearch,
        ActionKind::custom,
    };
    static constexpr std::array<std::string_view, values.size()> names{
        "spelling",   "math",      "colorPreview",  "openLink", "revealInFinder", "cut",      "copy",
        "paste",      "translate", "askAI",         "polish",   "search",         "terminal", "reminders",
        "dictionary", "qrCode",    "textTransform", "ruvoRule", "pallidoSearch",  "custom"};
};

// The symbol image a descriptor of this kind shows when it is given no other icon.
std::string_view defaultSystemImage(ActionKind kind);

// Built-in kinds are ordered and switched in the action order; custom actions are configured one by one.
bool isBuiltInConfigurable(ActionKind kind);

}  // namespace glimmet
