#pragma once

#include <cstddef>
#include <set>
#include <string>
#include <vector>

#include "app/keys/KeyAccount.h"
#include "app/models/SurfaceTexts.h"
#include "core/config/AppConfig.h"

namespace glimmet {

// A settings file read for an import: its record, and the settings it held that did not read and
// take their default (as key paths).
struct ConfigImportReading {
    AppConfig config;
    std::vector<std::string> resetKeys;
};

// What an import would change, said before it applies. Every change that sends data elsewhere or
// runs something has a line of its own: each address a setting sends text or a key to, the search
// engines and AI targets, the dangerous-command confirmation, clipboard protection, the programs
// the rules leave out, and the custom actions with their whole script (blanks collapsed, its
// length told), what they take and what they do with the result; then the trigger mode, launch at
// login, the language, a count of the rest and the settings the file could not give. Whatever the
// file holds, the text is on one line a change, and has at most a bounded number of lines and
// characters: the first actions are shown whole and the rest counted. Its cost is linear in the
// size of the two records.
namespace ConfigImportPreview {

// The actions shown in full; later ones are counted.
inline constexpr std::size_t maxListedActions = 20;
// The characters of one script shown; a longer one says how much was left out.
inline constexpr std::size_t maxScriptCharacters = 2000;
// Entries of the other lists (engines, targets, programs, unreadable settings) named.
inline constexpr std::size_t maxListedEntries = 12;

std::string title(const SurfaceTexts& texts);
// `storedKeys`: the accounts that hold a key now; an address moved away from one says that the
// key is not sent there before the person confirms it.
// `imported` is taken by value: a caller done with it moves it in.
std::string message(const AppConfig& current, ConfigImportReading imported, const SurfaceTexts& texts,
                    const std::set<KeyAccount>& storedKeys = {});
std::string confirmTitle(const SurfaceTexts& texts);

}  // namespace ConfigImportPreview

}  // namespace glimmet
