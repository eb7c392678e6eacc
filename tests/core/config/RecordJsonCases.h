/*
 * Shared helpers that build damaged copies of a JSON object and test whether a record type reads
 * or survives a round trip.
 */
#pragma once

#include <string>

#include "core/support/JsonFields.h"

namespace glimmet::recordcases {

// A value of another JSON type than `value`, for wrong-type cases.
inline json::Json wrongTypeFor(const json::Json& value) {
    if (value.is_string()) {
        return 1;
    }
    if (value.is_boolean()) {
        return "true";
    }
    if (value.is_number()) {
        return "1";
    }
    if (value.is_array()) {
        return json::Json::object();
    }
    return json::Json::array();
}

// Adds the key or replaces its value; the by-value parameter leaves the caller's object unchanged.
inline json::Json withKey(json::Json object, const std::string& key, json::Json value) {
    object[key] = std::move(value);
    return object;
}

inline json::Json withoutKey(json::Json object, const std::string& key) {
    object.erase(key);
    return object;
}

template <typename T>
bool reads(const json::Json& j) {
    return json::decodeValue<T>(j).has_value();
}

// Encoding then decoding gives the value back.
template <typename T>
bool roundTrips(const T& value) {
    // Going through text also covers printing and parsing, not just the in-memory conversion.
    const auto text = json::dumpPretty(json::encode(value));
    const auto parsed = json::parse(text);
    return parsed && json::decodeValue<T>(*parsed) == value;
}

}  // namespace glimmet::recordcases
