#pragma once

#include <array>
#include <concepts>
#include <cstddef>
#include <optional>
#include <string_view>
#include <type_traits>

namespace glimmet {

// Every stored enumeration E specialises EnumCases<E> with its cases in declaration order
// (`values`) and, beside them, their stored names (`names`); the templates below do the rest.
template <typename E>
struct EnumCases;

template <typename E>
concept NamedEnum = std::is_enum_v<E> && requires {
    EnumCases<E>::values;
    EnumCases<E>::names;
    requires EnumCases<E>::values.size() == EnumCases<E>::names.size();
};

namespace detail {

// The name table is indexed by the underlying value, so the cases must be 0, 1, 2... in order.
template <typename E>
consteval bool casesAreDense() {
    const auto& values = EnumCases<E>::values;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (static_cast<std::size_t>(values[i]) != i) {
            return false;
        }
    }
    return true;
}

}  // namespace detail

// The stored name of a case; empty for a value that is no case.
template <NamedEnum E>
constexpr std::string_view rawValue(E value) {
    static_assert(detail::casesAreDense<E>(), "EnumCases values must list the cases in declaration order");
    const auto index = static_cast<std::size_t>(value);
    const auto& names = EnumCases<E>::names;
    return index < names.size() ? names[index] : std::string_view{};
}

// An enumeration stored by name: a name table, or a rawValue of its own beside it.
template <typename E>
concept StoredEnum = std::is_enum_v<E> && requires(E e) {
    EnumCases<E>::values;
    { rawValue(e) } -> std::convertible_to<std::string_view>;
};

template <StoredEnum E>
constexpr const auto& allCases() {
    return EnumCases<E>::values;
}

template <StoredEnum E>
std::optional<E> fromRawValue(std::string_view text) {
    for (const E e : allCases<E>()) {
        if (rawValue(e) == text) {
            return e;
        }
    }
    return std::nullopt;
}

}  // namespace glimmet
