/*
 * Turns a toolkit's key binding into a character and modifier bits: it picks the field that holds
 * an accelerator, reads the bracketed modifiers off its front and takes the rest as the key.
 */
#include "app/platform/linux/AtspiKeyBinding.h"

#include <algorithm>
#include <cctype>

namespace glimmet {

std::optional<AtspiMenuShortcut> atspiParseKeyBinding(const std::string& binding) {
    // GTK writes "mnemonic;path;accelerator"; others write the accelerator alone.
    std::string accelerator;
    std::size_t start = 0;
    // The last field with a '<' wins. A binding without one, such as "F5", gives none.
    while (start <= binding.size()) {
        const auto end = std::min(binding.find(';', start), binding.size());
        const auto field = binding.substr(start, end - start);
        if (field.find('<') != std::string::npos) {
            accelerator = field;
        }
        start = end + 1;
    }
    if (accelerator.empty()) {
        return std::nullopt;
    }
    bool command = false;
    std::int64_t modifiers = 0;
    std::size_t position = 0;
    // "<Primary><Shift>X" sets command, leaves modifiers at 1 and the key "X". Names not listed
    // here are skipped without failing the parse.
    while (position < accelerator.size() && accelerator[position] == '<') {
        const auto close = accelerator.find('>', position);
        if (close == std::string::npos) {
            return std::nullopt;
        }
        std::string name = accelerator.substr(position + 1, close - position - 1);
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return std::tolower(c); });
        if (name == "control" || name == "ctrl" || name == "primary") {
            command = true;
        } else if (name == "shift") {
            modifiers |= 1;
        } else if (name == "alt" || name == "mod1") {
            modifiers |= 2;
        } else if (name == "super" || name == "meta" || name == "mod4") {
            modifiers |= 4;
        }
        position = close + 1;
    }
    const auto key = accelerator.substr(position);
    if (key.empty()) {
        return std::nullopt;
    }
    // "<Alt>F4" has 2 from Alt and gains 8 here, so 10.
    if (!command) {
        modifiers |= 8;  // no command key at all
    }
    std::string character = key;
    // "x" becomes "X"; longer key names such as "F4" stay as written.
    if (character.size() == 1) {
        character[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(character[0])));
    }
    return AtspiMenuShortcut{character, modifiers};
}

}  // namespace glimmet
