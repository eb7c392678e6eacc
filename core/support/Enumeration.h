#pragma once

#include <array>
#include <concepts>
#include <optional>
#include <string_view>

namespace glimmet {

// Every stored enumeration E specialises EnumCases<E> with its cases in declaration order
// and declares `std::string_view rawValue(E)` (the stored name) beside itself.
template <typename E>
struct EnumCases;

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
