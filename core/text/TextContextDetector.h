#pragma once

#include <string_view>

#include "core/text/PathMatcher.h"
#include "core/text/TextAnalysis.h"

// The analysis of one selected text: which detector runs, on which gate, filling which field.
// Pure: no state between calls, safe on any thread, never throws.
namespace glimmet::TextContextDetector {

// Counts, links, paths, word, command and danger flags, colour, arithmetic and language hint.
// Whether a file exists is the caller's test; the home directory expands a leading "~".
TextAnalysis analyze(std::string_view text, std::string_view homeDirectory,
                     const PathMatcher::FileExists& fileExists);

// The same with a file test that always answers no, so no path is ever reported.
TextAnalysis analyzeWithoutFiles(std::string_view text, std::string_view homeDirectory = {});
}  // namespace glimmet::TextContextDetector
