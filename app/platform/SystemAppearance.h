#pragma once

#include <array>
#include <functional>
#include <string_view>

#include "core/support/Enumeration.h"

namespace glimmet {

// The colour scheme the desktop asks programs to use.
enum class SystemColorScheme { light, dark };

template <>
struct EnumCases<SystemColorScheme> {
    static constexpr std::array values{SystemColorScheme::light, SystemColorScheme::dark};
    static constexpr std::array<std::string_view, values.size()> names{"light", "dark"};
};

constexpr std::string_view rawValue(SystemColorScheme value) {
    return EnumCases<SystemColorScheme>::names[static_cast<std::size_t>(value)];
}

// The desktop's appearance settings that themed views and the capsule follow: its colour scheme
// and whether it asks for reduced motion. Lives on the main thread.
class SystemAppearance {
  public:
    virtual ~SystemAppearance() = default;

    virtual SystemColorScheme colorScheme() const = 0;
    virtual bool reduceMotion() const = 0;

    // Called on the main thread after either value changed; replaces the previous function.
    virtual void setOnChange(std::function<void()> onChange) = 0;
};

}  // namespace glimmet
