/*
 * Turns loosely typed accessibility answers into optional C++ values, so callers test one optional
 * instead of handling variants. Lookups by name search an attribute map, while the overloads
 * taking a value unpack the answer to a single attribute query. Strings, ranges and elements must
 * match their type exactly; booleans and integers also accept the other number-like types. Nothing
 * is stored here, and results are copies that outlive the answer they came from.
 */
#pragma once

#include <optional>
#include <string>

#include "app/platform/AccessibilityPort.h"

// Typed lookups in an attribute answer: a value of another type counts as absent.
namespace glimmet::AtSpiValues {

inline std::optional<std::string> string(const AtSpiAttributes& attributes, const std::string& name) {
    const auto found = attributes.find(name);
    if (found == attributes.end()) {
        return std::nullopt;
    }
    if (const auto* text = std::get_if<std::string>(&found->second)) {
        return *text;
    }
    return std::nullopt;
}

// Numbers count as flags, with anything but zero as true: 0.5 gives true here, though integer()
// would cut it to 0.
inline std::optional<bool> boolean(const AtSpiValue& value) {
    if (const auto* flag = std::get_if<bool>(&value)) {
        return *flag;
    }
    if (const auto* number = std::get_if<std::int64_t>(&value)) {
        return *number != 0;
    }
    if (const auto* number = std::get_if<double>(&value)) {
        return *number != 0;
    }
    return std::nullopt;
}

// An absent attribute gives none, not false, so a caller can tell "not reported" from "reported as
// off".
inline std::optional<bool> boolean(const AtSpiAttributes& attributes, const std::string& name) {
    const auto found = attributes.find(name);
    return found == attributes.end() ? std::nullopt : boolean(found->second);
}

// A double loses its fraction toward zero, so 2.9 becomes 2 and -2.9 becomes -2; a flag becomes 1
// or 0.
inline std::optional<std::int64_t> integer(const AtSpiAttributes& attributes, const std::string& name) {
    const auto found = attributes.find(name);
    if (found == attributes.end()) {
        return std::nullopt;
    }
    if (const auto* number = std::get_if<std::int64_t>(&found->second)) {
        return *number;
    }
    if (const auto* number = std::get_if<double>(&found->second)) {
        return static_cast<std::int64_t>(*number);
    }
    if (const auto* flag = std::get_if<bool>(&found->second)) {
        return *flag ? 1 : 0;
    }
    return std::nullopt;
}

inline std::optional<AtSpiRange> range(const AtSpiAttributes& attributes, const std::string& name) {
    const auto found = attributes.find(name);
    if (found == attributes.end()) {
        return std::nullopt;
    }
    if (const auto* value = std::get_if<AtSpiRange>(&found->second)) {
        return *value;
    }
    return std::nullopt;
}

inline std::optional<AtSpiElement> element(const std::optional<AtSpiValue>& value) {
    if (value) {
        if (const auto* found = std::get_if<AtSpiElement>(&*value)) {
            return *found;
        }
    }
    return std::nullopt;
}

inline std::optional<AtSpiElement> element(const AtSpiAttributes& attributes, const std::string& name) {
    const auto found = attributes.find(name);
    return found == attributes.end() ? std::nullopt : element(std::optional<AtSpiValue>(found->second));
}

// An absent answer, another type and an empty list all come back as an empty vector, so callers
// can loop without a check but cannot tell these cases apart.
inline std::vector<AtSpiElement> elements(const std::optional<AtSpiValue>& value) {
    if (value) {
        if (const auto* found = std::get_if<std::vector<AtSpiElement>>(&*value)) {
            return *found;
        }
    }
    return {};
}

inline std::optional<std::string> string(const std::optional<AtSpiValue>& value) {
    if (value) {
        if (const auto* found = std::get_if<std::string>(&*value)) {
            return *found;
        }
    }
    return std::nullopt;
}

}  // namespace glimmet::AtSpiValues
