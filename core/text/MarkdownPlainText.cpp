/*
 * Flattens Markdown by walking its blocks in order and appending each to one growing string. Code
 * blocks go in as they stand, while other blocks with text pass through stripMarkdownImages and
 * are then reduced to the text of their inline spans. The kind of the block before decides the
 * separator put ahead of the next one.
 */
#include "core/text/MarkdownPlainText.h"

#include <optional>

#include "core/text/MarkdownBlocks.h"
#include "core/text/MarkdownInline.h"

namespace glimmet {
namespace {

std::string inlinePlainText(std::string_view text) {
    std::string plain;
    for (const InlineSpan& span : parseInlineMarkdown(stripMarkdownImages(text))) {
        plain += span.text;
    }
    return plain;
}

}  // namespace

std::string markdownPlainText(std::string_view markdown) {
    std::string plain;
    std::optional<MarkdownBlock::Kind> previous;
    for (const MarkdownBlock& block : parseMarkdownBlocks(markdown)) {
        // A divider adds no text but counts as the previous block, so bullet items on either side
        // of it are parted by an empty line.
        if (block.kind == MarkdownBlock::Kind::divider) {
            previous = block.kind;
            continue;
        }
        if (!plain.empty()) {
            const bool together = previous == block.kind && (block.kind == MarkdownBlock::Kind::bulletItem ||
                                                             block.kind == MarkdownBlock::Kind::blockquote);
            plain += together ? "\n" : "\n\n";
        }
        switch (block.kind) {
            case MarkdownBlock::Kind::codeBlock:
                plain += block.code();
                break;
            case MarkdownBlock::Kind::bulletItem:
                plain += block.marker();
                plain += ' ';
                plain += inlinePlainText(block.text);
                break;
            default:
                plain += inlinePlainText(block.text);
                break;
        }
        previous = block.kind;
    }
    return plain;
}

}  // namespace glimmet
