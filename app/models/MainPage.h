#pragma once

#include <array>
#include <string_view>

#include "core/support/Enumeration.h"

namespace glimmet {

// The pages of the main window, by their stored names.
enum class MainPage { overview, actions, translate, ai, rules, custom, logs, settings };

std::string_view rawValue(MainPage page);

template <>
struct EnumCases<MainPage> {
    using E = MainPage;
    static constexpr std::array values{E::overview, E::actions, E::translate, E::ai,
                                       E::rules,    E::custom,  E::logs,      E::settings};
};

}  // namespace glimmet
