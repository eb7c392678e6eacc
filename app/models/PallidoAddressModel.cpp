/*
 * Checks a server address as typed and derives the section's texts from it. normalizedBaseURL does
 * the main work: it trims, refuses inner whitespace, settles the scheme, strips slashes, then
 * parses and requires http or https with a host. isDraftValid and status build on its answer, and
 * statusRow turns the status into a symbol, a text and, for an acceptable draft, a search address.
 * No state is kept, so draft and saved address come in with each call.
 */
#include "app/models/PallidoAddressModel.h"

#include "core/support/TrimWhitespaceAndNewlines.h"
#include "core/support/URLComponents.h"
#include "core/support/Unicode.h"
#include "core/support/Utf8.h"

namespace glimmet::PallidoAddressModel {
namespace {

// Goes by code points, not bytes, since a blank such as U+3000 takes three bytes in UTF-8. The
// loop has no step of its own and relies on decodeNext to move offset on.
bool containsWhitespace(std::string_view text) {
    std::size_t offset = 0;
    while (offset < text.size()) {
        if (unicode::isWhitespaceOrNewline(utf8::decodeNext(text, offset))) {
            return true;
        }
    }
    return false;
}

// The text starts with a scheme and its colon. A colon followed by a digit is a port after a
// bare host ("nas.local:8090"), not a scheme.
bool startsWithScheme(std::string_view text) {
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos || !URLComponents::isValidScheme(text.substr(0, colon))) {
        return false;
    }
    // The end is tested first, which keeps the index in range and lets "http:" alone count as a
    // scheme. "nas.local" is itself a well-formed scheme name, so in "nas.local:8090" only the
    // digit after the colon shows that a port follows.
    return colon + 1 == text.size() || !utf8::isAsciiDigit(static_cast<unsigned char>(text[colon + 1]));
}

// Returns a view into the caller's text, which must outlive it; text of slashes alone becomes
// empty.
std::string_view withoutTrailingSlashes(std::string_view text) {
    while (!text.empty() && text.back() == '/') {
        text.remove_suffix(1);
    }
    return text;
}

std::string_view withoutLeadingSlashes(std::string_view text) {
    while (!text.empty() && text.front() == '/') {
        text.remove_prefix(1);
    }
    return text;
}

std::string pallidoPick(bool isChineseUI, std::string_view chinese, std::string_view english) {
    return std::string(isChineseUI ? chinese : english);
}

}  // namespace

std::optional<std::string> normalizedBaseURL(std::string_view input) {
    const std::string_view trimmed = unicode::trimWhitespaceAndNewlines(input);
    // The ends are already trimmed, so a blank found here lies inside the address, as in "nas
    // .local", and is refused, not removed.
    if (trimmed.empty() || containsWhitespace(trimmed)) {
        return std::nullopt;
    }
    // The scheme is recognised before any slash goes: stripping first would turn "https://" into a
    // host named "https:".
    std::string candidate;
    if (startsWithScheme(trimmed)) {
        candidate = std::string(withoutTrailingSlashes(trimmed));
    } else {
        const std::string_view bare = withoutTrailingSlashes(withoutLeadingSlashes(trimmed));
        if (bare.empty()) {
            return std::nullopt;
        }
        candidate =
            bare.find("://") == std::string_view::npos ? "http://" + std::string(bare) : std::string(bare);
    }
    const std::optional<URLComponents> components = URLComponents::parse(candidate);
    if (!components || !components->scheme) {
        return std::nullopt;
    }
    const std::string scheme = unicode::toLower(*components->scheme);
    if (scheme != "http" && scheme != "https") {
        return std::nullopt;
    }
    if (!components->host || components->host->empty()) {
        return std::nullopt;
    }
    return candidate;
}

// Differs from normalizedBaseURL on blank input, which is valid here but gives no address there.
bool isDraftValid(std::string_view draft) {
    return unicode::trimWhitespaceAndNewlines(draft).empty() || normalizedBaseURL(draft).has_value();
}

bool hasUnsavedDraft(std::string_view draft, std::string_view saved) {
    return unicode::trimWhitespaceAndNewlines(draft) != unicode::trimWhitespaceAndNewlines(saved);
}

Status status(std::string_view draft, std::string_view saved, bool actionEnabled) {
    // Blank goes first, because the normaliser refuses blank input and the draft would otherwise
    // be reported as invalid.
    if (unicode::trimWhitespaceAndNewlines(draft).empty()) {
        return actionEnabled ? Status::missing : Status::none;
    }
    if (!normalizedBaseURL(draft)) {
        return Status::invalid;
    }
    return hasUnsavedDraft(draft, saved) ? Status::unsaved : Status::saved;
}

std::optional<StatusRow> statusRow(std::string_view draft, std::string_view saved, bool actionEnabled,
                                   bool isChineseUI) {
    StatusRow row;
    row.status = status(draft, saved, actionEnabled);
    const auto searchAddress = [&draft] { return *normalizedBaseURL(draft) + "/?q=***"; };
    switch (row.status) {
        case Status::saved:
            row.symbol = "checkmark.circle.fill";
            row.text = pallidoPick(isChineseUI, "检索模板：", "Search URL:");
            row.tag = searchAddress();
            return row;
        case Status::unsaved:
            row.symbol = "circle.dotted";
            row.text = pallidoPick(isChineseUI, "点击「保存地址」生效：", "Click Save URL to apply:");
            row.tag = searchAddress();
            // Muted because this address comes from the draft and does not apply until it is
            // saved.
            row.tagMuted = true;
            return row;
        case Status::invalid:
            row.symbol = "exclamationmark.triangle.fill";
            row.text = pallidoPick(isChineseUI, "地址格式无效，请输入 http:// 或 https:// 开头的服务地址",
                                   "Invalid URL — enter an http:// or https:// address");
            return row;
        case Status::missing:
            row.symbol = "info.circle.fill";
            row.text = pallidoPick(
                isChineseUI, "尚未配置地址：填入 Pallido 服务地址后，划词胶囊才会显示「Pallido」按钮。",
                "Set a Pallido base URL above for the Pallido button to appear on selections.");
            return row;
        case Status::none:
            return std::nullopt;
    }
    return std::nullopt;
}

std::string sectionTitle(bool isOptional, bool isChineseUI) {
    if (isOptional) {
        return pallidoPick(isChineseUI, "Pallido 自托管服务地址（可选）", "Pallido Base URL (Optional)");
    }
    return pallidoPick(isChineseUI, "Pallido 服务地址", "Pallido Base URL");
}

std::string sectionDescription(bool isChineseUI) {
    // Both languages insert the same constant, so the example stays equal to exampleAddress.
    const std::string example(exampleAddress);
    return isChineseUI
               ? "填写家庭 NAS 上的 Pallido 地址（如 " + example + "），划词即可一键跳转检索影视资源。"
               : "Enter your self-hosted Pallido URL (e.g. " + example +
                     ") to search selected titles directly.";
}

std::string savedNotice(bool isChineseUI) {
    return pallidoPick(isChineseUI, "Pallido 服务地址已保存", "Pallido base URL saved");
}

std::string clearedNotice(bool isChineseUI) {
    return pallidoPick(isChineseUI, "已清空 Pallido 服务地址", "Cleared Pallido base URL");
}

}  // namespace glimmet::PallidoAddressModel
