// Any bytes as a selection: the analysis must neither crash nor break its own promises.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/support/Unicode.h"
#include "core/support/Utf8.h"
#include "core/text/TextContextDetector.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // A file test that answers from the path itself keeps runs repeatable.
    const glimmet::PathMatcher::FileExists fileExists = [](const std::string& path) {
        return path.size() % 3 == 0;
    };
    const glimmet::TextAnalysis analysis = glimmet::TextContextDetector::analyze(text, "/home/u", fileExists);

    const std::string repaired = glimmet::utf8::repaired(text);
    if (!glimmet::utf8::isValid(analysis.trimmedText) || analysis.urls.size() > 25 ||
        analysis.detectedDomainsOrIPs.size() > 10) {
        std::abort();
    }
    // The fast character count must equal the exact one.
    if (analysis.characterCount != static_cast<std::int64_t>(glimmet::unicode::graphemeCount(repaired))) {
        std::abort();
    }
    if (analysis.isPureURLOrPath && analysis.singleWord) {
        std::abort();
    }
    return 0;
}
