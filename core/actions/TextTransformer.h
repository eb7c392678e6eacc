#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/actions/TextTransformKind.h"

// Applies the text transforms and proposes the ones that fit a text. Pure functions.
namespace glimmet::TextTransformer {

// The converted text, or absent when the transform does not apply (every kind refuses the
// empty text).
std::optional<std::string> apply(TextTransformKind kind, std::string_view text);

// The transforms worth offering for this text, in a fixed order and without repeats.
std::vector<TextTransformKind> suggestedTransforms(std::string_view text);

}  // namespace glimmet::TextTransformer
