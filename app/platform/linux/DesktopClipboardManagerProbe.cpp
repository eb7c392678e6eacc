/*
 * Gathers three independent signs of clipboard managers: the names on the session bus, this user's
 * processes on the same X display, and the owner of the manager selection. The first two only
 * collect names and leave judging them to the caller. Displays are compared in the form
 * `displayOf` gives, which the constructor applies to the program's own display too.
 */
#include "app/platform/linux/DesktopClipboardManagerProbe.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QStringList>
#include <algorithm>
#include <charconv>
#include <string_view>

#include "core/support/TextFile.h"

namespace glimmet {
namespace {

// The value of DISPLAY in a process's environment (NUL-separated), none when it has none.
std::optional<std::string_view> displayIn(std::string_view environment) {
    constexpr std::string_view key = "DISPLAY=";
    std::size_t start = 0;
    while (start < environment.size()) {
        // The last entry may lack its NUL; `find` then gives npos and the end of the text is taken
        // instead.
        const std::size_t end = std::min(environment.find('\0', start), environment.size());
        const std::string_view entry = environment.substr(start, end - start);
        if (entry.starts_with(key)) {
            return entry.substr(key.size());
        }
        start = end + 1;
    }
    return std::nullopt;
}

}  // namespace

DesktopClipboardManagerProbe::DesktopClipboardManagerProbe(std::string display,
                                                           std::filesystem::path procRoot)
    : display_(displayOf(display)), procRoot_(std::move(procRoot)) {}

std::string DesktopClipboardManagerProbe::displayOf(std::string_view value) {
    // host:display.screen; the host "unix" is the local one.
    if (value.starts_with("unix:")) {
        // Four characters, not five: the colon stays, so "unix:0.0" becomes ":0.0" and then ":0".
        value.remove_prefix(4);
    }
    const std::size_t colon = value.rfind(':');
    // The search starts at the last colon, so dots in a host name are passed over:
    // "a.example:10.0" gives "a.example:10".
    const std::size_t dot = value.find('.', colon == std::string_view::npos ? 0 : colon);
    return std::string(dot == std::string_view::npos ? value : value.substr(0, dot));
}

std::optional<std::vector<std::string>> DesktopClipboardManagerProbe::busNames() {
    const QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        // None means the bus could not be asked, which differs from an empty list.
        return std::nullopt;
    }
    const QDBusMessage reply =
        bus.call(QDBusMessage::createMethodCall(
                     QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                     QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ListNames")),
                 QDBus::Block, static_cast<int>(busLimit.count()));
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        return std::nullopt;
    }
    std::vector<std::string> names;
    for (const QString& name : reply.arguments().constFirst().toStringList()) {
        // Unique names (":1.42") name no program.
        if (!name.startsWith(QLatin1Char(':'))) {
            names.push_back(name.toStdString());
        }
    }
    return names;
}

std::vector<std::string> DesktopClipboardManagerProbe::runningOf(const std::vector<std::string>& programs) {
    std::vector<std::string> found;
    const uid_t self = getuid();
    std::error_code error;
    // With an error code given, a folder that cannot be opened yields an empty walk instead of an
    // exception.
    for (const auto& entry : std::filesystem::directory_iterator(procRoot_, error)) {
        const std::string name = entry.path().filename().string();
        int pid = 0;
        const auto [end, parsed] = std::from_chars(name.data(), name.data() + name.size(), pid);
        // The whole name must be a number: this leaves out entries such as "self" and "meminfo".
        if (parsed != std::errc() || end != name.data() + name.size()) {
            continue;
        }
        struct stat status {};
        // A process can end between the listing and this call; it is then passed over like another
        // user's.
        if (stat(entry.path().c_str(), &status) != 0 || status.st_uid != self) {
            continue;
        }
        // The kernel cuts `comm` to 15 characters, so a longer program name has to be given in its
        // cut form to match.
        std::string comm = TextFile::read(entry.path() / "comm").value_or("");
        while (!comm.empty() && comm.back() == '\n') {
            comm.pop_back();
        }
        if (std::ranges::find(programs, comm) == programs.end() ||
            std::ranges::find(found, comm) != found.end()) {
            continue;
        }
        // A manager of another display (a second session, a nested server) keeps no history of ours.
        const std::string environment = TextFile::read(entry.path() / "environ").value_or("");
        // A process whose environment cannot be read, or that has no DISPLAY, is not counted.
        if (const auto display = displayIn(environment); display && displayOf(*display) == display_) {
            found.push_back(comm);
        }
    }
    return found;
}

bool DesktopClipboardManagerProbe::selectionManagerOwned() {
    return owner_.clipboardManagerRuns();
}

}  // namespace glimmet
