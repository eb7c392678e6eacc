// Any bytes as a selection to open, and as a URL to parse in both modes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/support/URLComponents.h"
#include "core/support/Utf8.h"
#include "core/text/links/LinkExtraction.h"
#include "core/text/links/OpenableURL.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (glimmet::utf8::isValid(text)) {
        if (const auto normalized = glimmet::URLMatcher::normalizeOpenableURLString(text)) {
            if (normalized->empty() || !glimmet::utf8::isValid(*normalized)) {
                std::abort();
            }
        }
        glimmet::URLMatcher::resolveOpenableURL(text);
    }
    const auto links = glimmet::URLMatcher::extractURLs(text, 3);
    if (links.size() > 3) {
        std::abort();
    }
    const auto strict = glimmet::URLComponents::parse(text);
    const auto encoded = glimmet::URLComponents::parseEncodingInvalid(text);
    // Encoding never loses a URL the strict parse takes, and its result always reads back.
    if (strict && encoded != strict) {
        std::abort();
    }
    if (encoded && glimmet::URLComponents::parse(encoded->string()) != encoded) {
        std::abort();
    }
    return 0;
}
