// Any bytes as an answer: block and inline parsing must neither crash nor break their promises.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/support/Utf8.h"
#include "core/text/MarkdownBlocks.h"
#include "core/text/MarkdownInline.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto blocks = glimmet::parseMarkdownBlocks(text);
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const auto& block = blocks[i];
        // An id must equal the block's index, so ids start at 0 and leave no gap, and text and
        // label must be valid UTF-8 even where the input bytes are not.
        if (block.id != static_cast<int>(i) || !glimmet::utf8::isValid(block.text) ||
            !glimmet::utf8::isValid(block.label)) {
            std::abort();
        }
        if (block.kind == glimmet::MarkdownBlock::Kind::heading && (block.level < 1 || block.level > 3)) {
            std::abort();
        }
        const std::string stripped = glimmet::stripMarkdownImages(block.text);
        if (stripped.size() > block.text.size()) {
            std::abort();
        }
        std::size_t shown = 0;
        for (const auto& span : glimmet::parseInlineMarkdown(stripped)) {
            // A span without text aborts. An empty `link` marks a span that is no link, and a
            // filled one must pass the same clickable test that callers can ask for.
            if (span.text.empty() || !glimmet::utf8::isValid(span.text) ||
                (!span.link.empty() && !glimmet::isClickableMarkdownLink(span.link))) {
                std::abort();
            }
            shown += span.text.size();
        }
        // Spans drop markup and add nothing, so their summed bytes cannot pass the stripped
        // text's: 11 shown bytes from a stripped text of 10 abort.
        if (shown > stripped.size()) {
            std::abort();
        }
        (void)glimmet::inlineMarkdownHtml(block.text);
    }
    return 0;
}
