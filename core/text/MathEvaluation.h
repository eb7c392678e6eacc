#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string>

namespace glimmet {

// One evaluated calculation.
struct MathEvaluation {
    // The input trimmed at both ends, without a trailing equals sign.
    std::string expression;
    // The value as shown to the user.
    std::string formattedResult;
    // The value at full precision; never a negative zero.
    double numericValue = 0;

    bool operator==(const MathEvaluation&) const = default;
};

bool decodeJson(const nlohmann::json& json, MathEvaluation& out);
nlohmann::json encodeJson(const MathEvaluation& value);

}  // namespace glimmet
