#include "core/actions/ShellProgramValues.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

namespace glimmet::ShellProgramValues {

namespace {

// Environment variables whose value another program runs as a command, loads as code, or searches
// for the programs and code it runs. A name ending in "*" stands for every name that starts with
// the rest.
constexpr auto programVariables = std::to_array<std::string_view>(
    {// Run as a command line: editors, pagers, helpers, the shell other programs start.
     "EDITOR", "VISUAL", "FCEDIT", "SUDO_EDITOR", "SYSTEMD_EDITOR", "GIT_EDITOR", "GIT_SEQUENCE_EDITOR",
     "PAGER", "MANPAGER", "GIT_PAGER", "SYSTEMD_PAGER", "LESSOPEN", "LESSCLOSE", "BROWSER", "SHELL",
     "GIT_SSH", "GIT_SSH_COMMAND", "GIT_ASKPASS", "SSH_ASKPASS", "SUDO_ASKPASS", "GIT_EXTERNAL_DIFF",
     "GIT_PROXY_COMMAND", "RSYNC_RSH", "RSYNC_CONNECT_PROG", "CVS_RSH",
     // git's settings given in the environment, the files it reads them from, where its commands are.
     "GIT_CONFIG_PARAMETERS", "GIT_CONFIG_VALUE_*", "GIT_CONFIG", "GIT_CONFIG_GLOBAL", "GIT_CONFIG_SYSTEM",
     "GIT_EXEC_PATH",
     // Code loaded: libraries, modules, options that load modules, start-up code.
     "LD_PRELOAD", "LD_AUDIT", "LD_LIBRARY_PATH", "GCONV_PATH", "PYTHONPATH", "PYTHONHOME", "PYTHONSTARTUP",
     "PERL5LIB", "PERLLIB", "PERL5OPT", "PERL5DB", "RUBYLIB", "RUBYOPT", "NODE_OPTIONS", "NODE_PATH",
     "LUA_INIT", "LUA_PATH", "LUA_CPATH", "JAVA_TOOL_OPTIONS", "_JAVA_OPTIONS", "JDK_JAVA_OPTIONS", "VIMINIT",
     "EXINIT", "ZDOTDIR",
     // Options a program reads from its environment, some of which run commands or read files of
     // commands (tar's --to-command, make's --eval and makefiles, zip's -TT, less's "!", man's -P),
     // and the repository or templates git takes its settings and hooks from.
     "TAR_OPTIONS", "MAKEFLAGS", "MFLAGS", "GNUMAKEFLAGS", "MAKEFILES", "ZIPOPT", "UNZIP", "UNZIPOPT",
     "ZIPINFO", "ZIPINFOOPT", "LESS", "LESSKEY", "LESSKEYIN", "LESSKEY_CONTENT", "LESSEDIT", "MANOPT",
     "PARALLEL", "GREP_OPTIONS", "SHELLOPTS", "BASHOPTS", "GIT_DIR", "GIT_COMMON_DIR", "GIT_TEMPLATE_DIR",
     // Where programs and zsh's functions are looked up; zsh ties "path" to PATH, "fpath" to FPATH.
     "PATH", "path", "FPATH", "fpath"});

// The shell's own tables of code: a value stored under a name runs when the name is called.
constexpr auto shellCodeTables = std::to_array<std::string_view>(
    {"functions", "dis_functions", "functions_source", "dis_functions_source", "commands", "aliases",
     "dis_aliases", "galiases", "dis_galiases", "saliases", "dis_saliases", "BASH_CMDS", "BASH_ALIASES"});

// git settings whose value git runs as a command (through a shell or by name), makes its own
// arguments, or loads as settings or hooks; in lower case, "*" for a subsection or a name.
constexpr auto commandSettings = std::to_array<std::string_view>(
    {"core.sshcommand", "core.editor", "core.pager", "core.askpass", "core.fsmonitor", "core.hookspath",
     "core.gitproxy", "sequence.editor", "pager.*",
     // "!…" runs in a shell; any other value becomes git's own arguments, options included.
     "alias.*",
     // Drivers, filters, tools and helpers.
     "diff.external", "diff.*.command", "diff.*.textconv", "difftool.*.cmd", "difftool.*.path",
     "merge.*.driver", "mergetool.*.cmd", "mergetool.*.path", "interactive.difffilter", "filter.*.clean",
     "filter.*.smudge", "filter.*.process", "credential.helper", "credential.*.helper", "gpg.program",
     "gpg.*.program", "gpg.ssh.defaultkeycommand", "web.browser", "browser.*.cmd", "browser.*.path",
     "man.*.cmd", "man.*.path", "guitool.*.cmd", "trailer.*.command", "trailer.*.cmd", "submodule.*.update",
     "remote.*.uploadpack", "remote.*.receivepack", "uploadpack.packobjectshook", "sendemail.sendmailcmd",
     "sendemail.smtpserver", "sendemail.tocmd", "sendemail.cccmd", "sendemail.headercmd", "imap.tunnel",
     // Files of further settings.
     "include.path", "includeif.*.path"});

// A name against a table's entry, where "*" stands for any run of characters.
bool matchesEntry(std::string_view entry, std::string_view name) {
    const std::size_t star = entry.find('*');
    if (star == std::string_view::npos) {
        return entry == name;
    }
    const std::string_view head = entry.substr(0, star);
    if (!name.starts_with(head)) {
        return false;
    }
    const std::string_view rest = entry.substr(star + 1);
    for (std::size_t at = head.size(); at <= name.size(); ++at) {
        if (matchesEntry(rest, name.substr(at))) {
            return true;
        }
    }
    return false;
}

template <std::size_t N>
bool inTable(const std::array<std::string_view, N>& table, std::string_view name) {
    return std::any_of(table.begin(), table.end(),
                       [name](std::string_view entry) { return matchesEntry(entry, name); });
}

}  // namespace

bool isProgramVariable(std::string_view name) {
    return inTable(programVariables, name);
}

bool isShellCodeTable(std::string_view name) {
    return inTable(shellCodeTables, name);
}

bool isCommandSetting(std::string_view key) {
    std::string lower(key);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return inTable(commandSettings, lower);
}

}  // namespace glimmet::ShellProgramValues
