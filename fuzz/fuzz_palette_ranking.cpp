// Any bytes as a typed query and an entry's title, subtitle and keywords (separated by 0x1F):
// the block-wise fold must equal ICU's, and a whole query, which rules texts out before folding,
// must score exactly as its words do one by one with every text folded.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/palette/FoldedText.h"
#include "core/palette/PaletteRanking.h"
#include "core/support/TrimWhitespaceAndNewlines.h"
#include "core/support/Unicode.h"
#include "core/support/Utf8.h"

namespace {

using namespace glimmet;

std::vector<std::string_view> fields(std::string_view data) {
    std::vector<std::string_view> parts;
    while (parts.size() < 3) {
        const std::size_t at = data.find('\x1F');
        if (at == std::string_view::npos) {
            break;
        }
        parts.push_back(data.substr(0, at));
        data.remove_prefix(at + 1);
    }
    parts.push_back(data);
    parts.resize(4);
    return parts;
}

void checkFold(std::string_view text) {
    FoldedText folded;
    folded.assign(text);
    const std::string want = unicode::toNFC(unicode::toLower(utf8::repaired(text)));
    if (folded.text() != want || folded.length() != unicode::graphemeCount(want)) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::string_view> parts =
        fields(std::string_view(reinterpret_cast<const char*>(data), size));
    for (const std::string_view part : parts) {
        checkFold(part);
    }
    PaletteItem item;
    item.category = PaletteItem::Category::action;
    item.title = std::string(parts[1]);
    item.subtitle = std::string(parts[2]);
    item.searchKeywords = std::string(parts[3]);
    // The query's words as the ranking splits them: the folded, trimmed query at lone spaces.
    FoldedText query;
    query.assign(unicode::trimWhitespaceAndNewlines(parts[0]));
    bool any = false;
    bool failed = false;
    std::int64_t sum = 0;
    std::size_t start = 0;
    for (std::size_t at = 0; at <= query.size(); at = at < query.size() ? query.nextBoundary(at) : at + 1) {
        const bool lone = at < query.size() && query.nextBoundary(at) == at + 1 && query.text()[at] == ' ';
        if (at == query.size() || lone) {
            if (at > start) {
                const auto score = ActionPaletteEngine::tokenScore(
                    query.text().substr(start, at - start), item.title, item.subtitle, item.searchKeywords);
                any = true;
                failed = failed || !score;
                sum += score.value_or(0);
            }
            start = at + 1;
        }
    }
    const std::optional<std::int64_t> want =
        !any     ? std::optional<std::int64_t>(1)
        : failed ? std::nullopt
                 : std::optional<std::int64_t>(sum + ActionPaletteEngine::categoryBonus(item.category));
    const std::optional<std::int64_t> got = ActionPaletteEngine::fuzzyScore(parts[0], item);
    if (got != want) {
        std::abort();
    }
    return 0;
}
