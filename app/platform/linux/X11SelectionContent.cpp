/*
 * Answers requests for one clipboard item by target name. The constructor looks up the item's
 * UTF-8 text once, and both the list of targets and the answer to a single request depend on
 * whether it was found. Bytes are lent from the item where they can go out unchanged; only STRING
 * makes a converted copy.
 */
#include "app/platform/linux/X11SelectionContent.h"

#include <QList>
#include <QString>
#include <algorithm>
#include <array>

namespace glimmet {

namespace {

constexpr std::string_view utf8TextType = "text/plain;charset=utf-8";
constexpr std::array<std::string_view, 4> textTargets = {"UTF8_STRING", "TEXT", "STRING", "text/plain"};

// STRING holds Latin-1 only; what it cannot hold becomes '?', one per character.
std::string latin1FromUtf8(const std::string& text) {
    std::string out;
    for (const char32_t c : QString::fromStdString(text).toUcs4()) {
        // Works on code points, not bytes: é (U+00E9) leaves as the one byte E9, while € (U+20AC)
        // is past 0xFF and leaves as '?'.
        out.push_back(c < 0x100 ? static_cast<char>(c) : '?');
    }
    return out;
}

}  // namespace

X11SelectionContent::X11SelectionContent(const ClipboardItem& item) : item_(item) {
    for (const auto& [type, bytes] : item_) {
        if (type == utf8TextType) {
            text_ = &bytes;
        }
    }
}

std::vector<std::string> X11SelectionContent::targets() const {
    std::vector<std::string> names;
    if (text_ != nullptr) {
        names.assign(textTargets.begin(), textTargets.end());
    }
    for (const auto& [type, bytes] : item_) {
        names.push_back(type);
    }
    return names;
}

std::optional<X11SelectionContent::Data> X11SelectionContent::data(std::string_view target) const {
    const std::string* bytes = nullptr;
    for (const auto& [type, data] : item_) {
        if (type == target) {
            bytes = &data;
        }
    }
    // The item's own type goes before the text targets: an item that has text/plain itself is sent
    // with those bytes.
    if (bytes != nullptr) {
        return Data{std::string(target), bytes, {}};
    }
    if (text_ == nullptr || std::find(textTargets.begin(), textTargets.end(), target) == textTargets.end()) {
        return std::nullopt;
    }
    if (target == "STRING") {
        return Data{std::string(target), nullptr, latin1FromUtf8(*text_)};
    }
    // TEXT leaves the encoding to the owner, so the answer has to name the one used.
    return Data{target == "TEXT" ? std::string("UTF8_STRING") : std::string(target), text_, {}};
}

}  // namespace glimmet
