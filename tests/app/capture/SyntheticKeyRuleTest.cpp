/*
 * Checks which kind of program a synthetic key would land in, whether copy and paste keys may be
 * sent there, and whether a key typed now would arrive at its intended target. Two tables of
 * programs go through one shared helper, which turns window clues into an identity, joins it with
 * process names, toolkits and focus, and compares two answers of the rule. A third table leaves
 * the identity as the sole evidence, and the last two tests cover the Shift+Insert families and
 * the match between a destination and what is in front. The cases are plain values, so no window,
 * process or accessibility bus is needed to run them.
 */
#include <gtest/gtest.h>

#include "app/capture/SyntheticKeyRule.h"
#include "app/platform/ApplicationIdentity.h"

namespace glimmet {
namespace {

using RuleKind = ProgramKind;
using RuleFocus = FocusDescription;

// Returns the same value as qt(), because the rule is given one flag for both toolkits. The two
// names only tell the reader of a row which toolkit that program uses. The flags not named here
// keep their defaults.
ProcessToolkits gtk() {
    return {.gtkOrQt = true};
}
ProcessToolkits qt() {
    return {.gtkOrQt = true};
}

// A real program as Debian 12 runs it under X11, read from the program itself (xprop, /proc/<pid>/comm
// and exe, /proc/<pid>/maps, the accessibility bus after a selection): what its window says, what
// the platform makes of it, and what the rule must answer.
struct RealProgram {
    // Rows fill these members by position, so a new member or a changed order has to be carried
    // through both tables. The name is used only to label a failure.
    const char* name;
    // Raw clues rather than a finished identity: they pass through ApplicationIdentity::identify
    // first, so a row also fails when the identity table changes in a way that alters the rule's
    // answer.
    ApplicationIdentity::WindowClues clues;
    // May hold more than one name where the process goes by several, as with "gvim" and
    // "vim.gtk3", and is empty where none could be learned, as in the sandboxed row.
    std::vector<std::string> programNames;
    // Empty means the libraries could not be read, while ProcessToolkits{} means they were read
    // and no known toolkit was among them. Neither is evidence for sending keys: a text focus
    // gives false in both cases, as the sandboxed row and the "Nedit" row show.
    std::optional<ProcessToolkits> toolkits;
    // What the bus said about the focused element. The value unknown covers programs that are off
    // the bus as well as a read that did not finish, and no row with it expects keys.
    RuleFocus focus;
    // Whether a desktop entry marks the program as a terminal. True is enough to make it one, but
    // false proves nothing, since entries may not have been read yet: the second kitty row has
    // false and is still a terminal.
    bool terminalEntry;
    RuleKind kind;
    // Stated separately because the kind does not settle it. Terminals, own-key editors and remote
    // viewers all expect false, but an ordinary program may expect either: FeatherPad with a text
    // focus gets true, KeePassXC with the same toolkit and focus gets false.
    bool keys;
};

// Runs one row through both questions of the rule. Both checks are EXPECT rather than ASSERT, so a
// wrong kind does not hide a wrong answer about the keys, and the rows after it still run.
void expectRule(const RealProgram& program) {
    // All rows fail at the same two source lines, so without this trace a failure would not say
    // which program it was about.
    SCOPED_TRACE(program.name);
    // KeyTarget takes the terminal entry before the focus, the reverse of their order in
    // RealProgram, so the members cannot simply be copied across in row order.
    const KeyTarget target{ApplicationIdentity::identify(program.clues), program.programNames,
                           program.toolkits, program.terminalEntry, program.focus};
    EXPECT_EQ(SyntheticKeyRule::kindOf(target), program.kind);
    EXPECT_EQ(SyntheticKeyRule::keysMeanCopyAndPaste(target), program.keys);
}

// Each row as the program itself gave it on this machine: xprop of its window, /proc/<pid>/comm and
// exe, the libraries /proc/<pid>/maps names, and the accessibility bus's focused element after a
// word was selected in it.
TEST(SyntheticKeyRuleTest, RealProgramsAreKnownByWhatTheyAre) {
    // The two Geany rows show how a terminal library is weighed. Both map one and differ only in
    // focus: text makes the program ordinary with keys allowed, other makes it a terminal with
    // none. A terminal library therefore decides the kind unless the bus positively reports text,
    // which keeps qterminal, whose focus is reported as other, from being taken for an editor.
    const RealProgram programs[] = {
        // Terminals that draw their own terminal: off the bus, OpenGL only.
        {"kitty 0.26",
         {.wmClass = "kitty", .wmInstance = "kitty"},
         {"kitty"},
         ProcessToolkits{},
         RuleFocus::unknown,
         true,
         RuleKind::terminal,
         false},
        {"kitty, its desktop entries not read yet",
         {.wmClass = "kitty", .wmInstance = "kitty"},
         {"kitty"},
         ProcessToolkits{},
         RuleFocus::unknown,
         false,
         RuleKind::terminal,
         false},
        {"Alacritty 0.11",
         {.wmClass = "Alacritty", .wmInstance = "Alacritty"},
         {"alacritty"},
         ProcessToolkits{},
         RuleFocus::unknown,
         false,
         RuleKind::terminal,
         false},
        // xterm started under another class, as a scratchpad or a window rule names it.
        {"xterm -class Notesx",
         {.wmClass = "Notesx", .wmInstance = "xterm"},
         {"xterm"},
         ProcessToolkits{},
         RuleFocus::unknown,
         false,
         RuleKind::terminal,
         false},
        // Terminals on a terminal library: the library tells, whatever the name.
        {"qterminal 1.2",
         {.wmClass = "qterminal", .wmInstance = "qterminal"},
         {"qterminal"},
         ProcessToolkits{.gtkOrQt = true, .terminalWidget = true},
         RuleFocus::other,
         false,
         RuleKind::terminal,
         false},
        {"LXTerminal 0.4 (VTE)",
         {.wmClass = "Lxterminal", .wmInstance = "lxterminal"},
         {"lxterminal"},
         ProcessToolkits{.gtkOrQt = true, .terminalWidget = true},
         RuleFocus::terminal,
         false,
         RuleKind::terminal,
         false},
        // Editors with keys of their own.
        {"Emacs 28 (GTK)",
         {.wmClass = "Emacs", .wmInstance = "emacs"},
         {"emacs", "emacs-gtk"},
         gtk(),
         RuleFocus::other,
         false,
         RuleKind::ownKeys,
         false},
        {"gvim 9.0 (GTK 3)",
         {.wmClass = "Gvim", .wmInstance = "gvim"},
         {"gvim", "vim.gtk3"},
         gtk(),
         RuleFocus::unknown,
         false,
         RuleKind::ownKeys,
         false},
        // Where the keys mean copy and paste: a toolkit that binds them, a focus the bus calls text.
        {"Geany 1.38 in its editor (maps VTE for its terminal panel)",
         {.wmClass = "Geany", .wmInstance = "geany"},
         {"geany"},
         ProcessToolkits{.gtkOrQt = true, .terminalWidget = true},
         RuleFocus::text,
         false,
         RuleKind::ordinary,
         true},
        {"FeatherPad 1.3 (Qt 5 QPlainTextEdit)",
         {.wmClass = "FeatherPad", .wmInstance = "featherpad"},
         {"featherpad"},
         qt(),
         RuleFocus::text,
         false,
         RuleKind::ordinary,
         true},
        {"Chromium 120",
         {.wmClass = "Chromium", .wmInstance = "chromium"},
         {"chromium"},
         ProcessToolkits{.gtkOrQt = true, .chromiumEngine = true},
         RuleFocus::text,
         false,
         RuleKind::ordinary,
         true},
        {"Firefox ESR 115",
         {.wmClass = "firefox-esr", .wmInstance = "Navigator"},
         {"firefox-esr"},
         ProcessToolkits{.gtkOrQt = true, .gecko = true},
         RuleFocus::text,
         false,
         RuleKind::ordinary,
         true},
        // The same programs without positive evidence: no key.
        {"Geany with its focus on a tab",
         {.wmClass = "Geany", .wmInstance = "geany"},
         {"geany"},
         ProcessToolkits{.gtkOrQt = true, .terminalWidget = true},
         RuleFocus::other,
         false,
         RuleKind::terminal,
         false},
        {"FeatherPad whose read ran out",
         {.wmClass = "FeatherPad", .wmInstance = "featherpad"},
         {"featherpad"},
         qt(),
         RuleFocus::unknown,
         false,
         RuleKind::ordinary,
         false},
        // A program that guards secrets never gets one, whatever its toolkit and focus.
        {"KeePassXC 2.7",
         {.wmClass = "KeePassXC", .wmInstance = "keepassxc"},
         {"keepassxc"},
         qt(),
         RuleFocus::text,
         false,
         RuleKind::ordinary,
         false},
        {"pinentry-qt 1.2",
         {.wmClass = "pinentry-qt", .wmInstance = "pinentry-qt"},
         {"pinentry-qt"},
         qt(),
         RuleFocus::text,
         false,
         RuleKind::ordinary,
         false},
    };
    for (const auto& program : programs) {
        expectRule(program);
    }
}

// Programs not installed here, by the window clues the identity table knows them under, and what
// no toolkit or a sandbox leaves unknown.
TEST(SyntheticKeyRuleTest, ViewersEditorsAndUnknownToolkitsGetNoKey) {
    // Several rows pair a toolkit and a text focus, which would otherwise allow keys, with a
    // stronger reason against them: a desktop entry for "Oddterm", own keys for Emacs, a remote
    // machine behind the viewers. Three rows do expect keys: the Electron program, LibreOffice and
    // the one with no identity. That last row shows that a missing identity is no obstacle when
    // toolkit and focus are both known.
    const RealProgram programs[] = {
        {"WezTerm",
         {.wmClass = "org.wezfurlong.wezterm"},
         {"wezterm-gui"},
         std::nullopt,
         RuleFocus::unknown,
         false,
         RuleKind::terminal,
         false},
        {"st",
         {.wmClass = "st-256color"},
         {"st"},
         ProcessToolkits{},
         RuleFocus::unknown,
         false,
         RuleKind::terminal,
         false},
        {"a VTE terminal by a new name, off the bus",
         {.wmClass = "Newterm"},
         {"newterm"},
         ProcessToolkits{.gtkOrQt = true, .terminalWidget = true},
         RuleFocus::unknown,
         false,
         RuleKind::terminal,
         false},
        {"a terminal known by its desktop entry only",
         {.wmClass = "Oddterm"},
         {"oddterm"},
         gtk(),
         RuleFocus::text,
         true,
         RuleKind::terminal,
         false},
        {"Emacs whose text the bus called text",
         {.gtkApplicationID = "org.gnu.emacs"},
         {"emacs"},
         gtk(),
         RuleFocus::text,
         false,
         RuleKind::ownKeys,
         false},
        {"TigerVNC",
         {.wmClass = "Vncviewer"},
         {"xtigervncviewer"},
         std::nullopt,
         RuleFocus::unknown,
         false,
         RuleKind::remoteViewer,
         false},
        {"virt-viewer",
         {.wmClass = "Remote-viewer"},
         {"remote-viewer"},
         gtk(),
         RuleFocus::text,
         false,
         RuleKind::remoteViewer,
         false},
        {"virt-manager",
         {.wmClass = "Virt-manager"},
         {"virt-manager"},
         gtk(),
         RuleFocus::text,
         false,
         RuleKind::remoteViewer,
         false},
        {"a VirtualBox machine",
         {.wmClass = "VirtualBox Machine"},
         {"virtualboxvm"},
         qt(),
         RuleFocus::text,
         false,
         RuleKind::remoteViewer,
         false},
        {"Remmina",
         {.gtkApplicationID = "org.remmina.Remmina"},
         {"remmina"},
         gtk(),
         RuleFocus::text,
         false,
         RuleKind::remoteViewer,
         false},
        {"xfreerdp",
         {.wmClass = "xfreerdp"},
         {"xfreerdp"},
         ProcessToolkits{},
         RuleFocus::unknown,
         false,
         RuleKind::remoteViewer,
         false},
        {"GNOME Boxes",
         {.gtkApplicationID = "org.gnome.Boxes"},
         {"gnome-boxes"},
         gtk(),
         RuleFocus::text,
         false,
         RuleKind::remoteViewer,
         false},
        {"QEMU",
         {.wmClass = "Qemu-system-x86_64"},
         {"qemu-system-x86_64"},
         gtk(),
         RuleFocus::text,
         false,
         RuleKind::remoteViewer,
         false},
        {"an Electron program",
         {.wmClass = "Obsidian"},
         {"obsidian"},
         ProcessToolkits{.chromiumEngine = true},
         RuleFocus::text,
         false,
         RuleKind::ordinary,
         true},
        {"LibreOffice on its own X11 plugin",
         {.wmClass = "libreoffice-writer"},
         {"soffice.bin"},
         ProcessToolkits{.libreOffice = true},
         RuleFocus::text,
         false,
         RuleKind::ordinary,
         true},
        {"a Tk program, off the bus",
         {.wmClass = "Tk", .wmInstance = "wish"},
         {"wish8.6"},
         ProcessToolkits{},
         RuleFocus::unknown,
         false,
         RuleKind::ordinary,
         false},
        {"Java or Motif, whose text the bus called text",
         {.wmClass = "Nedit"},
         {"nedit"},
         ProcessToolkits{},
         RuleFocus::text,
         false,
         RuleKind::ordinary,
         false},
        {"a sandboxed program whose libraries cannot be read",
         {.flatpakID = "org.gnome.TextEditor"},
         {},
         std::nullopt,
         RuleFocus::text,
         false,
         RuleKind::ordinary,
         false},
        {"no identity at all", {}, {}, gtk(), RuleFocus::text, false, RuleKind::ordinary, true},
    };
    for (const auto& program : programs) {
        expectRule(program);
    }
}

// The identities the platform produces for the programs that draw their own terminal, as each
// program's window states them.
TEST(SyntheticKeyRuleTest, TheIdentitiesThePlatformGivesNameTheTerminalsAndViewers) {
    // Each pair gives the clues of a window and the kind expected from them. The clues come from
    // different sources, a window class, a GTK application ID or a KDE desktop file, and each has
    // to lead to a name the rule knows.
    const std::pair<ApplicationIdentity::WindowClues, RuleKind> windows[] = {
        {{.wmClass = "kitty"}, RuleKind::terminal},
        {{.wmClass = "Alacritty"}, RuleKind::terminal},
        {{.wmClass = "org.wezfurlong.wezterm"}, RuleKind::terminal},
        {{.wmClass = "foot"}, RuleKind::terminal},
        {{.wmClass = "st-256color"}, RuleKind::terminal},
        {{.gtkApplicationID = "com.mitchellh.ghostty"}, RuleKind::terminal},
        {{.wmClass = "cool-retro-term"}, RuleKind::terminal},
        {{.wmClass = "URxvt"}, RuleKind::terminal},
        {{.wmClass = "UXTerm"}, RuleKind::terminal},
        {{.kdeDesktopFile = "emacs.desktop"}, RuleKind::ownKeys},
        {{.wmClass = "Tigervnc Viewer"}, RuleKind::remoteViewer},
        {{.wmClass = "Remote-viewer"}, RuleKind::remoteViewer},
        {{.wmClass = "Virt-manager"}, RuleKind::remoteViewer},
        {{.wmClass = "VirtualBoxVM"}, RuleKind::remoteViewer},
        {{.wmClass = "Gnome-boxes"}, RuleKind::remoteViewer},
        {{.wmClass = "Gedit"}, RuleKind::ordinary},
        {{.wmClass = "Firefox-esr"}, RuleKind::ordinary},
        {{}, RuleKind::ordinary},
    };
    // The identity is worked out once and used for both the trace and the check, so a failure
    // shows the very name the rule was given, or "(none)" where the clues yielded none.
    for (const auto& [clues, kind] : windows) {
        const auto identity = ApplicationIdentity::identify(clues);
        SCOPED_TRACE(identity.value_or("(none)"));
        // No process names, unread toolkits, no terminal entry and an unknown focus: nothing but
        // the identity can decide the kind. A name missing from the rule thus shows up here, where
        // in the larger tables a process name or a library could cover for it.
        EXPECT_EQ(SyntheticKeyRule::kindOf(KeyTarget{identity, {}, std::nullopt, false, RuleFocus::unknown}),
                  kind);
    }
    // Names are compared without regard to case or surrounding white space, so this one counts as
    // "net.kovidgoyal.kitty".
    EXPECT_EQ(SyntheticKeyRule::kindOfName("  Net.Kovidgoyal.Kitty\n"), RuleKind::terminal);
    EXPECT_EQ(SyntheticKeyRule::kindOfName(""), RuleKind::ordinary);
}

// The answer depends on the last part of the path, case aside. A name may have something in front
// of xterm, as in "debian-xterm" and "koi8rxterm", but nothing after it, so "xterm-wrapper" is
// refused. The urxvt names may carry an ending, as "urxvt256c-mlc" does.
TEST(SyntheticKeyRuleTest, TheXtermAndRxvtFamiliesPastePrimaryWithShiftInsert) {
    // Program paths, as the terminal road finds them (wrapper scripts included), and identities.
    for (const char* program : {"/usr/bin/xterm", "/usr/bin/uxterm", "/usr/bin/lxterm", "/usr/bin/urxvt",
                                "/usr/bin/rxvt-unicode", "koi8rxterm", "/usr/bin/urxvtc", "/usr/bin/urxvtcd",
                                "/usr/bin/urxvt256c-mlc", "UXTerm", "URxvt", "debian-xterm"}) {
        EXPECT_TRUE(SyntheticKeyRule::pastesPrimaryWithShiftInsert(program)) << program;
    }
    // Near misses. In "/opt/xterm/" the family name is a directory and no program name follows the
    // last slash, so it must not match.
    for (const char* program :
         {"/usr/bin/kitty", "/usr/bin/xterm-wrapper", "/opt/xterm/", "", "/", "gnome-terminal"}) {
        EXPECT_FALSE(SyntheticKeyRule::pastesPrimaryWithShiftInsert(program)) << program;
    }
}

// Whether a key typed now reaches the program a road meant it for: by its window where it named
// one, else by its processes or identities; never this program, never nothing in front.
TEST(SyntheticKeyRuleTest, AKeyReachesOnlyTheProgramItIsMeantFor) {
    // The process id that stands for this program. It is handed to reaches() as an argument, so
    // the cases do not depend on the id the test really runs under.
    constexpr std::int32_t self = 100;
    const RunningApplication editor{200, "org.gnome.TextEditor", "Text Editor"};
    const RunningApplication chat{300, "org.example.Chat", "Chat"};
    // Has a process id but no identity, which matters for a destination that names nothing: that
    // needs a front program with an identity.
    const RunningApplication nameless{400, std::nullopt, std::nullopt};
    const RunningApplication glimmet{self, "app.harbisle.glimmet", "Glimmet"};
    // Another process id than self and different capitals, so only a comparison of identities that
    // ignores case can recognise it as this program.
    const RunningApplication glimmetByName{500, "App.Harbisle.Glimmet", "Glimmet"};
    struct Case {
        const char* name;
        // Written in the rows as processes, identities, window. The lists are alternatives: with
        // {999} and "org.example.chat", process 300 is not listed but the identity fits, so the
        // key arrives.
        KeyDestination destination;
        std::optional<RunningApplication> front;
        // Counts once the destination names a window, and then it alone decides. Window 7 against
        // a focus on 8 or on none is false even though process 200 is in front, and 7 against 7 is
        // true even with no front program given.
        std::optional<std::int64_t> focusedWindow;
        bool reaches;
    };
    // The refusal of this program comes before the match. In "this program by its identity" the
    // destination lists exactly the identity in front, yet the answer is false. An empty
    // destination is not a refusal by itself: it accepts chat, which has an identity, but neither
    // nameless nor glimmet.
    const Case cases[] = {
        {"its process in front", {{200}, {}, {}}, editor, {}, true},
        {"another process in front", {{200}, {}, {}}, chat, {}, false},
        {"one of its processes", {{201, 200}, {}, {}}, editor, {}, true},
        {"its identity, case aside", {{}, {"ORG.GNOME.TEXTEDITOR "}, {}}, editor, {}, true},
        {"another identity", {{}, {"org.gnome.TextEditor"}, {}}, chat, {}, false},
        {"its process or its identity", {{999}, {"org.example.chat"}, {}}, chat, {}, true},
        {"nothing in front", {{200}, {}, {}}, std::nullopt, {}, false},
        {"this program in front", {{self}, {}, {}}, glimmet, {}, false},
        {"this program by its identity", {{}, {"app.harbisle.glimmet"}, {}}, glimmetByName, {}, false},
        {"its window holds the focus", {{200}, {}, 7}, editor, 7, true},
        {"another window of it holds the focus", {{200}, {}, 7}, editor, 8, false},
        {"no window holds the focus", {{200}, {}, 7}, editor, std::nullopt, false},
        {"its window, whoever is said to own it", {{200}, {}, 7}, std::nullopt, 7, true},
        {"naming nothing: a program known by an identity", {}, chat, {}, true},
        {"naming nothing: a program without one", {}, nameless, {}, false},
        {"naming nothing: this program", {}, glimmet, {}, false},
    };
    for (const Case& c : cases) {
        // The case name is streamed into the check because every case fails at this one line.
        EXPECT_EQ(SyntheticKeyRule::reaches(c.destination, c.front, c.focusedWindow, self), c.reaches)
            << c.name;
    }
}

}  // namespace
}  // namespace glimmet
