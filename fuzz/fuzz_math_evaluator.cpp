// Any bytes as an arithmetic expression.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/text/MathEvaluator.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (const auto result = glimmet::MathEvaluator::evaluate(text)) {
        // Input that yields no result passes. A result must be finite and have text, and since
        // -0.0 == 0 is true, only signbit can tell a negative zero from a plain one.
        if (!std::isfinite(result->numericValue) || result->formattedResult.empty() ||
            (result->numericValue == 0 && std::signbit(result->numericValue))) {
            std::abort();
        }
    }
    return 0;
}
