#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/text/MathEvaluation.h"

// Decides whether a short text is a calculation and computes it. Pure: no locale (the decimal
// point is always "."), no state between calls, safe on any thread.
namespace glimmet::MathEvaluator {

inline constexpr std::size_t maxExpressionUTF8Bytes = 160;

// Absent when the text is not a calculation (dates, network prefixes, paths, bare signed
// numbers, unknown words or signs) or cannot be computed (division by zero, a function
// outside its domain, an infinite or undefined value, nesting too deep).
std::optional<MathEvaluation> evaluate(std::string_view text);

// The text shown for a value: at most 10 significant digits, plain integers without a point,
// "%.6g" for very large or very small magnitudes. Absent for infinities and NaN.
std::optional<std::string> formatNumber(double value);

}  // namespace glimmet::MathEvaluator
