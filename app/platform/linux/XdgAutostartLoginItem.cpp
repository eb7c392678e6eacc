/*
 * Switches launch at login on and off by writing and deleting a desktop entry, and tells the state
 * by reading the files back. The object remembers only the folder and the program's path, so a
 * file changed from outside counts at the next status(). registerApp() fills the entry's Exec line
 * through execLine() and puts the file in place by a rename. A failed write or removal is thrown
 * as a UserFacingError in both languages, while an entry that cannot be opened just reads as not
 * enabled.
 */
#include "app/platform/linux/XdgAutostartLoginItem.h"

#include <fstream>
#include <sstream>
#include <system_error>

#include "core/support/SystemErrorText.h"

namespace glimmet {

namespace {

UserFacingError cannotWrite(const std::filesystem::path& path, const std::error_code& error) {
    BilingualText text{"无法写入 " + path.string(), "Cannot write " + path.string()};
    if (error) {
        // A zero code adds no reason, and the message ends with the path.
        text += BilingualText{"：", ": "} + systemErrorText(error.value());
    }
    return {text, text.english};
}

}  // namespace

XdgAutostartLoginItem::XdgAutostartLoginItem(std::filesystem::path configHome, std::string executable)
    : configHome_(std::move(configHome)), executable_(std::move(executable)) {}

// Escapes in two layers: the first loop for the Exec quoting, the second for the string value
// around it. `/opt/a$b` becomes `"/opt/a\$b"`, then `"/opt/a\\$b"`; an empty path becomes `""`.
std::string XdgAutostartLoginItem::execLine(const std::string& executable) {
    bool needsQuotes = executable.empty();
    std::string quoted;
    for (const char c : executable) {
        if (std::string_view(" \t\n\"'\\><~|&;$*?#()`=%").find(c) != std::string_view::npos) {
            needsQuotes = true;
        }
        if (c == '"' || c == '`' || c == '$' || c == '\\') {
            quoted += '\\';
        }
        // A single % would start a field code in an Exec value.
        quoted += c == '%' ? std::string("%%") : std::string(1, c);
    }
    // The desktop-entry reader unescapes backslashes once more in a string value.
    std::string escaped;
    for (const char c : needsQuotes ? "\"" + quoted + "\"" : quoted) {
        escaped += c == '\\' ? std::string("\\\\") : std::string(1, c);
    }
    return escaped + " --autostart";
}

namespace {

// An entry that is there and not switched off.
bool startsAtLogin(const std::filesystem::path& path) {
    std::ifstream file(path);
    if (!file) {
        return false;
    }
    std::string line;
    while (std::getline(file, line)) {
        if (line == "Hidden=true" || line == "X-GNOME-Autostart-enabled=false") {
            return false;
        }
    }
    return true;
}

}  // namespace

LoginItemService::Status XdgAutostartLoginItem::status() {
    return startsAtLogin(filePath()) || startsAtLogin(handCopiedFilePath()) ? Status::enabled
                                                                            : Status::notRegistered;
}

void XdgAutostartLoginItem::registerApp() {
    const std::filesystem::path path = filePath();
    std::error_code error;
    // The error is not looked at here: without the folder the stream below cannot open, and the
    // check after it throws.
    std::filesystem::create_directories(path.parent_path(), error);
    std::ostringstream entry;
    entry << "[Desktop Entry]\n"
          << "Type=Application\n"
          << "Name=Glimmet\n"
          << "Comment=Act on the text you select in any application\n"
          << "Exec=" << execLine(executable_) << "\n"
          << "Icon=glimmet\n"
          << "Terminal=false\n"
          << "NoDisplay=true\n"
          << "X-GNOME-Autostart-enabled=true\n";
    // Written beside and renamed, so a half-written entry never starts anything.
    const std::filesystem::path temporary = path.string() + ".tmp";
    {
        std::ofstream out(temporary, std::ios::trunc);
        out << entry.str();
        // Closing flushes the buffer, so a full disk shows in the test below and not after the
        // rename.
        out.close();
        if (!out) {
            std::filesystem::remove(temporary, error);
            throw cannotWrite(path, std::error_code{});
        }
    }
    std::filesystem::rename(temporary, path, error);
    if (error) {
        // Kept apart because the removal overwrites `error`.
        const std::error_code failure = error;
        std::filesystem::remove(temporary, error);
        throw cannotWrite(path, failure);
    }
}

void XdgAutostartLoginItem::unregisterApp() {
    for (const auto& path : {filePath(), handCopiedFilePath()}) {
        std::error_code error;
        // A file that is not there sets no error, so switching off twice succeeds. The first real
        // failure throws and leaves the remaining path untouched.
        std::filesystem::remove(path, error);
        if (error) {
            const BilingualText text =
                BilingualText{"无法删除 " + path.string() + "：", "Cannot remove " + path.string() + ": "} +
                systemErrorText(error.value());
            throw UserFacingError(text, text.english);
        }
    }
}

}  // namespace glimmet
