#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string>

namespace glimmet {

struct RemindersConfig {
    // Title of the list that receives new reminders; empty or unknown means the system's default list.
    std::string defaultListName;

    bool operator==(const RemindersConfig&) const = default;
};

// Strict: every key required.
bool decodeJson(const nlohmann::json& j, RemindersConfig& out);
nlohmann::json encodeJson(const RemindersConfig& value);

}  // namespace glimmet
