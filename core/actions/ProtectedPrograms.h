#pragma once

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

// Programs on Linux that guard secrets (password managers, the keyring's manager, passphrase,
// askpass and authentication prompts, screen lockers): every name each goes by and the identity it
// is protected under. The one table of their names: ApplicationIdentity names a window's program
// by it, and AppRulePolicy protects every identity it gives. Pure; any thread.
namespace glimmet::ProtectedPrograms {

// Each name (lower-cased: a desktop id, a WM_CLASS part, a process name) and its identity.
const std::map<std::string, std::string, std::less<>>& names();

// The identity of the family a lower-cased name belongs to by a part of it (every pinentry, the
// polkit agents, …); none for another name.
std::optional<std::string> familyOf(std::string_view key);

// Every identity `names` and `familyOf` give.
const std::set<std::string, std::less<>>& identities();

}  // namespace glimmet::ProtectedPrograms
