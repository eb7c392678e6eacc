#pragma once

#include <string_view>
#include <vector>

namespace glimmet {

// What a program is, as far as Ctrl+C, Ctrl+X and Ctrl+V go.
enum class ProgramKind {
    // Nothing known gives the keys another meaning there.
    ordinary,
    // A terminal emulator: Ctrl+C interrupts the running command, Ctrl+V types a control code.
    terminal,
    // An editor with its own meaning for the keys: a prefix in Emacs, cancel and blockwise visual
    // mode in Vim.
    ownKeys,
    // A remote desktop or virtual machine viewer: the keys go on to the other machine.
    remoteViewer,
};

// The one table of the programs whose identity changes what the capture and the keys may do:
// terminals that draw their own terminal, editors with their own keys, remote viewers. The key
// rule (SyntheticKeyRule) and the capture's preflight tell a program's kind by it, ApplicationIdentity
// rewrites a window's names to a family's identity by it, the compatibility profiles make their
// terminals' rows from its terminals, and the default rules and the rules page take its remote
// viewers. Programs that guard secrets are the table of ProtectedPrograms
// (core/actions). Pure; any thread.
namespace ProgramIdentities {

// One program, or a few that go by related names.
struct Family {
    // The name people know it by: "kitty", "TigerVNC Viewer"; the rules page shows it.
    std::string_view name{};
    ProgramKind kind = ProgramKind::ordinary;
    // The identity the rule and compatibility tables know it by; empty where its names stand as
    // they are.
    std::string_view identity{};
    // The identity as the program spells its application id, where the case differs
    // ("org.remmina.Remmina"): what a fresh install's rules store.
    std::string_view spelled{};
    // Names its windows state (an application id, a desktop file, a window class) that are
    // rewritten to `identity`.
    std::vector<std::string_view> rewritten{};
    // Names that stand as they are: identities given elsewhere, window classes, commands and
    // executables.
    std::vector<std::string_view> names{};
    // Names that begin so ("qemu-system-").
    std::vector<std::string_view> prefixes{};
    // xterm and the rxvt family bind no key to the clipboard: they paste PRIMARY with Shift+Insert.
    bool pastesPrimaryWithShiftInsert = false;
};

// Every family, lower-case names, each name in one family only.
const std::vector<Family>& families();

// The family a name belongs to (an identity, a window class, a command or executable name), case
// and surrounding blanks aside; none for another name.
const Family* familyOf(std::string_view name);

// The remote viewers that have an identity, in the table's order: a fresh install's rules leave
// them out of the capture and the rules page names them.
std::vector<const Family*> remoteViewersWithIdentity();

// The kind a name alone tells; ordinary for a name of no family.
ProgramKind kindOfName(std::string_view name);

}  // namespace ProgramIdentities
}  // namespace glimmet
