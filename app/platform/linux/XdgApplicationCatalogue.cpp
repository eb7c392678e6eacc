#include "app/platform/linux/XdgApplicationCatalogue.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <set>
#include <sstream>
#include <system_error>

#include "core/support/Utf8.h"

namespace glimmet {

namespace {

std::string_view trimmedXdg(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\r')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
        text.remove_suffix(1);
    }
    return text;
}

// The program an Exec line runs, without its folder; "env VAR=x prog" counts as prog. `plain`
// tells whether the line passes the program nothing but field codes (%U, %f): an entry that adds
// options of its own ("--preferences") opens a part of the program, not the program.
std::optional<std::string> executableOf(std::string_view exec, bool* plain = nullptr) {
    std::istringstream words{std::string(exec)};
    std::string word;
    bool afterEnv = false;
    std::optional<std::string> program;
    while (words >> word) {
        if (program) {
            if (plain != nullptr && !(word.size() == 2 && word.front() == '%')) {
                *plain = false;
            }
            continue;
        }
        if (!word.empty() && word.front() == '"') {
            word.erase(0, 1);
            if (!word.empty() && word.back() == '"') {
                word.pop_back();
            }
        }
        const auto name = std::filesystem::path(word).filename().string();
        if (name == "env") {
            afterEnv = true;
            continue;
        }
        if (afterEnv && word.find('=') != std::string::npos) {
            continue;
        }
        if (name.empty()) {
            return std::nullopt;
        }
        program = utf8::asciiLowercased(name);
    }
    return program;
}

// A string value with its escapes read: \s, \n, \t, \r and \\; any other stays as written.
void appendUnescaped(std::string& out, char escaped) {
    switch (escaped) {
        case 's':
            out += ' ';
            break;
        case 'n':
            out += '\n';
            break;
        case 't':
            out += '\t';
            break;
        case 'r':
            out += '\r';
            break;
        case '\\':
            out += '\\';
            break;
        default:
            out += '\\';
            out += escaped;
            break;
    }
}

std::string unescapedXdg(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (std::size_t at = 0; at < value.size(); ++at) {
        if (value[at] == '\\' && at + 1 < value.size()) {
            appendUnescaped(out, value[++at]);
        } else {
            out += value[at];
        }
    }
    return out;
}

// A list value: items end at each ";" that is not written "\;"; empty items are dropped.
std::vector<std::string> unescapedXdgList(std::string_view value) {
    std::vector<std::string> items;
    std::string item;
    for (std::size_t at = 0; at < value.size(); ++at) {
        if (value[at] == '\\' && at + 1 < value.size()) {
            const char escaped = value[++at];
            if (escaped == ';') {
                item += ';';
            } else {
                appendUnescaped(item, escaped);
            }
        } else if (value[at] == ';') {
            if (!item.empty()) {
                items.push_back(std::move(item));
            }
            item.clear();
        } else {
            item += value[at];
        }
    }
    if (!item.empty()) {
        items.push_back(std::move(item));
    }
    return items;
}

bool isExecutableFile(const std::filesystem::path& file) {
    std::error_code error;
    return std::filesystem::is_regular_file(file, error) && ::access(file.c_str(), X_OK) == 0;
}

// TryExec: an absolute program, or one found in the program folders, that may be run.
bool programInstalled(const std::string& program, const std::vector<std::filesystem::path>& folders) {
    if (program.empty()) {
        return false;
    }
    if (program.find('/') != std::string::npos) {
        return std::filesystem::path(program).is_absolute() && isExecutableFile(program);
    }
    return std::ranges::any_of(folders, [&](const std::filesystem::path& folder) {
        return folder.is_absolute() && isExecutableFile(folder / program);
    });
}

std::vector<std::filesystem::path> splitFolders(const char* value) {
    std::vector<std::filesystem::path> out;
    std::string_view rest = value ? value : "";
    while (!rest.empty()) {
        const auto colon = rest.find(':');
        const auto part = rest.substr(0, colon);
        if (!part.empty()) {
            out.emplace_back(std::string(part));
        }
        if (colon == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(colon + 1);
    }
    return out;
}

enum class FileRead { read, tooLarge, unreadable };

// A regular file's bytes, when it holds at most `limit`; `size` is what it holds (at least).
// Never waits on a pipe or a device that only looks like a desktop file.
FileRead readBounded(const std::filesystem::path& file, std::uintmax_t limit, std::string& bytes,
                     std::uintmax_t& size) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        return FileRead::unreadable;
    }
    struct stat status {};
    FileRead result = FileRead::unreadable;
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
        size = static_cast<std::uintmax_t>(status.st_size);
        result = size > limit ? FileRead::tooLarge : FileRead::read;
    }
    if (result == FileRead::read) {
        // One byte past the limit tells a file that grew meanwhile.
        bytes.assign(static_cast<std::size_t>(std::min<std::uintmax_t>(size, limit) + 1), '\0');
        std::size_t filled = 0;
        while (filled < bytes.size()) {
            const ssize_t got = ::read(fd, bytes.data() + filled, bytes.size() - filled);
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got <= 0) {
                break;
            }
            filled += static_cast<std::size_t>(got);
        }
        bytes.resize(filled);
        if (filled > limit) {
            size = filled;
            result = FileRead::tooLarge;
        }
    }
    ::close(fd);
    return result;
}

}  // namespace

// How one reading of the folders went.
struct XdgApplicationCatalogue::Reading {
    // The reading ends at the next file once this is set.
    const std::atomic<bool>* stopping = nullptr;
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
    // Entries left out for their size or their keys, and the size of the largest of them.
    std::size_t skipped = 0;
    std::uintmax_t largestSkipped = 0;
    bool outOfTime = false;
    std::size_t filesRead = 0;

    bool over() {
        if (stopping != nullptr && *stopping) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            outOfTime = true;
        }
        return outOfTime;
    }
};

// The entries by what names them: the id first, then the window class, then the program run.
struct XdgApplicationCatalogue::Index {
    std::vector<DesktopEntry> entries;
    std::map<std::string, std::size_t> byKey;
};

// What the catalogue and its reading thread share; the thread may outlive the catalogue.
struct XdgApplicationCatalogue::Shared {
    std::atomic<bool> closing{false};
    std::mutex lock;
    // None until the first reading has ended.
    std::shared_ptr<const Index> index;
    std::mutex logLock;
    std::function<void(std::string)> log;
    // Main thread only.
    std::function<void()> changed;

    std::shared_ptr<const Index> current() {
        const std::lock_guard guard(lock);
        return index;
    }
    // What the last reading said, for a log given after it (the reading starts with the catalogue).
    std::vector<std::string> said;

    // The reading's report, all of it: `lines` replace what the last reading said.
    void say(std::vector<std::string> lines) {
        const std::lock_guard guard(logLock);
        said = std::move(lines);
        if (log) {
            for (const std::string& line : said) {
                log(line);
            }
        }
    }
};

XdgApplicationCatalogue::XdgApplicationCatalogue(std::vector<std::filesystem::path> dataFolders,
                                                 std::optional<Session> session)
    : XdgApplicationCatalogue(std::move(dataFolders), std::move(session), Limits{}) {}

XdgApplicationCatalogue::XdgApplicationCatalogue(std::vector<std::filesystem::path> dataFolders,
                                                 std::optional<Session> session, Limits limits)
    : folders_(dataFolders.empty() ? defaultDataFolders() : std::move(dataFolders)),
      session_(session ? std::move(*session) : Session::current()),
      limits_(limits),
      shared_(std::make_shared<Shared>()) {}

XdgApplicationCatalogue::~XdgApplicationCatalogue() {
    shared_->closing = true;
    setLog(nullptr);
}

XdgApplicationCatalogue::Session XdgApplicationCatalogue::Session::current() {
    Session session;
    for (const auto& desktop : splitFolders(std::getenv("XDG_CURRENT_DESKTOP"))) {
        session.desktops.push_back(desktop.string());
    }
    session.programFolders = splitFolders(std::getenv("PATH"));
    return session;
}

bool XdgApplicationCatalogue::listed(const ParsedEntry& entry, const Session& session) {
    // An entry without a name is broken: nothing could show it.
    if (entry.noDisplay || entry.entry.name.empty()) {
        return false;
    }
    const auto current = [&](const std::vector<std::string>& desktops) {
        return std::ranges::any_of(session.desktops, [&](const std::string& desktop) {
            return std::ranges::find(desktops, desktop) != desktops.end();
        });
    };
    if (entry.onlyShowIn && !current(*entry.onlyShowIn)) {
        return false;
    }
    if (current(entry.notShowIn)) {
        return false;
    }
    return !entry.tryExec || programInstalled(*entry.tryExec, session.programFolders);
}

std::vector<std::filesystem::path> XdgApplicationCatalogue::defaultDataFolders() {
    std::vector<std::filesystem::path> folders;
    if (const char* home = std::getenv("XDG_DATA_HOME"); home && *home) {
        folders.emplace_back(home);
    } else if (const char* user = std::getenv("HOME"); user && *user) {
        folders.push_back(std::filesystem::path(user) / ".local/share");
    }
    auto dirs = splitFolders(std::getenv("XDG_DATA_DIRS"));
    if (dirs.empty()) {
        dirs = {"/usr/local/share", "/usr/share"};
    }
    folders.insert(folders.end(), dirs.begin(), dirs.end());
    return folders;
}

std::optional<DesktopEntry> XdgApplicationCatalogue::parse(std::string_view contents, std::string id) {
    auto parsed = parseEntry(contents, std::move(id));
    return parsed ? std::optional(std::move(parsed->entry)) : std::nullopt;
}

std::optional<XdgApplicationCatalogue::ParsedEntry> XdgApplicationCatalogue::parseEntry(
    std::string_view contents, std::string id, std::size_t maxKeys, bool* overKeys) {
    ParsedEntry parsed;
    DesktopEntry& entry = parsed.entry;
    entry.id = utf8::asciiLowercased(id);
    bool inGroup = false;
    bool isApplication = false;
    bool hidden = false;
    std::size_t keys = 0;
    for (std::size_t at = 0; at < contents.size();) {
        const std::size_t end = std::min(contents.find('\n', at), contents.size());
        const auto line = trimmedXdg(contents.substr(at, end - at));
        at = end + 1;
        if (line.empty() || line.front() == '#') {
            continue;
        }
        if (line.front() == '[') {
            inGroup = line == "[Desktop Entry]";
            continue;
        }
        const auto equals = line.find('=');
        if (equals == std::string_view::npos) {
            continue;
        }
        // Every group's keys count: a file is read whole to find its own.
        if (++keys > maxKeys) {
            if (overKeys != nullptr) {
                *overKeys = true;
            }
            return std::nullopt;
        }
        if (!inGroup) {
            continue;
        }
        const auto key = trimmedXdg(line.substr(0, equals));
        const auto written = trimmedXdg(line.substr(equals + 1));
        const std::string value = unescapedXdg(written);
        if (key == "Type") {
            isApplication = value == "Application";
        } else if (key == "Name") {
            entry.name = value;
        } else if (key.starts_with("Name[") && key.ends_with("]") && key.size() > 6) {
            entry.localizedNames.insert_or_assign(std::string(key.substr(5, key.size() - 6)), value);
        } else if (key == "Hidden") {
            hidden = value == "true";
        } else if (key == "NoDisplay") {
            parsed.noDisplay = value == "true";
        } else if (key == "Categories") {
            entry.categories = unescapedXdgList(written);
        } else if (key == "OnlyShowIn") {
            parsed.onlyShowIn = unescapedXdgList(written);
        } else if (key == "NotShowIn") {
            parsed.notShowIn = unescapedXdgList(written);
        } else if (key == "TryExec") {
            parsed.tryExec = value;
        } else if (key == "StartupWMClass" && !value.empty()) {
            entry.startupWMClass = utf8::asciiLowercased(value);
        } else if (key == "Exec") {
            parsed.plainExec = true;
            entry.executable = executableOf(value, &parsed.plainExec);
        } else if (key == "Icon" && !value.empty()) {
            entry.icon = value;
        }
    }
    if (!isApplication || hidden) {
        return std::nullopt;
    }
    return parsed;
}

std::vector<XdgApplicationCatalogue::ParsedEntry> XdgApplicationCatalogue::scan(
    const std::vector<std::filesystem::path>& folders, const Limits& limits, Reading& reading) {
    std::vector<ParsedEntry> parsed;
    std::set<std::string> ids;
    reading.deadline = std::chrono::steady_clock::now() + limits.readingTime;
    for (const auto& folder : folders) {
        const auto root = folder / "applications";
        std::error_code error;
        if (reading.over() || !std::filesystem::is_directory(root, error)) {
            continue;
        }
        // In name order, so that which of two entries answers for a name never depends on the disk.
        std::vector<std::filesystem::path> paths;
        for (auto it = std::filesystem::recursive_directory_iterator(root, error);
             !error && it != std::filesystem::recursive_directory_iterator() && !reading.over();
             it.increment(error)) {
            if (it->path().extension() == ".desktop" && it->is_regular_file(error)) {
                paths.push_back(it->path());
            }
        }
        std::ranges::sort(paths);
        for (const auto& path : paths) {
            if (reading.over()) {
                break;
            }
            // A file in a sub-folder has the folder names in its id, joined by "-".
            auto relative = std::filesystem::relative(path, root, error).replace_extension().string();
            std::ranges::replace(relative, '/', '-');
            const auto id = utf8::asciiLowercased(relative);
            if (ids.contains(id)) {
                continue;
            }
            std::string contents;
            std::uintmax_t size = 0;
            const FileRead read = readBounded(path, limits.entryBytes, contents, size);
            if (read == FileRead::unreadable) {
                continue;
            }
            ++reading.filesRead;
            // A file the user's folder has for an id hides the system's entry even when it says
            // Hidden=true: that is how a person takes an application out of their menus. One too
            // large to read hides it too: it is the user's word on that id.
            ids.insert(id);
            bool overKeys = false;
            auto entry =
                read == FileRead::read ? parseEntry(contents, id, limits.entryKeys, &overKeys) : std::nullopt;
            if (read == FileRead::tooLarge || overKeys) {
                ++reading.skipped;
                reading.largestSkipped = std::max(reading.largestSkipped, size);
                continue;
            }
            if (!entry) {
                continue;
            }
            entry->file = path;
            parsed.push_back(std::move(*entry));
        }
    }
    return parsed;
}

void XdgApplicationCatalogue::prepare() {
    if (watch_) {
        return;
    }
    // The reading holds only what it shares with the catalogue, which may go before it ends.
    watch_ = std::make_unique<ApplicationFoldersWatch>(
        folders_, limits_.settle, [shared = shared_, folders = folders_, limits = limits_] {
            Reading reading;
            reading.stopping = &shared->closing;
            const std::vector<ParsedEntry> parsed = scan(folders, limits, reading);
            if (shared->closing) {
                return;  // cut short: not what the folders hold
            }
            std::vector<std::string> report;
            if (reading.skipped > 0) {
                report.push_back("Desktop entries: " + std::to_string(reading.skipped) + " left out, over " +
                                 std::to_string(limits.entryBytes) + " bytes or " +
                                 std::to_string(limits.entryKeys) + " keys (the largest " +
                                 std::to_string(reading.largestSkipped) + " bytes)");
            }
            if (reading.outOfTime) {
                report.push_back("Desktop entries: reading stopped at its limit of " +
                                 std::to_string(limits.readingTime.count()) + " ms after " +
                                 std::to_string(reading.filesRead) + " files");
            }
            shared->say(std::move(report));
            const std::shared_ptr<const Index> read = index(parsed);
            {
                const std::lock_guard guard(shared->lock);
                shared->index = read;
            }
            // Told on the main thread, as long as the catalogue is there.
            if (QCoreApplication* application = QCoreApplication::instance(); application != nullptr) {
                QMetaObject::invokeMethod(
                    application,
                    [weak = std::weak_ptr<Shared>(shared)] {
                        const auto alive = weak.lock();
                        if (alive && !alive->closing && alive->changed) {
                            alive->changed();
                        }
                    },
                    Qt::QueuedConnection);
            }
        });
}

void XdgApplicationCatalogue::setChangeObserver(std::function<void()> changed) {
    shared_->changed = std::move(changed);
}

void XdgApplicationCatalogue::setLog(std::function<void(std::string line)> log) {
    const std::lock_guard guard(shared_->logLock);
    shared_->log = std::move(log);
    // A reading that ended before the log was given still says what it left out.
    if (shared_->log) {
        for (const std::string& line : shared_->said) {
            shared_->log(line);
        }
    }
}

std::shared_ptr<const XdgApplicationCatalogue::Index> XdgApplicationCatalogue::index(
    const std::vector<ParsedEntry>& parsed) {
    auto built = std::make_shared<Index>();
    std::vector<DesktopEntry>& entries = built->entries;
    std::map<std::string, std::size_t>& byKey = built->byKey;
    // A name finds the entry of that id first, then the one whose windows carry it as their class,
    // then one that runs a program of that name, plainly before with options of its own: the
    // xfce4-terminal program is the Xfce Terminal entry, not Xfce Terminal Settings, which runs
    // "xfce4-terminal --preferences".
    for (const ParsedEntry& one : parsed) {
        entries.push_back(one.entry);
        byKey.emplace(one.entry.id, entries.size() - 1);
    }
    for (std::size_t index = 0; index < entries.size(); ++index) {
        if (entries[index].startupWMClass) {
            byKey.emplace(*entries[index].startupWMClass, index);
        }
    }
    for (const bool wantPlain : {true, false}) {
        for (std::size_t index = 0; index < entries.size(); ++index) {
            if (parsed[index].plainExec == wantPlain && entries[index].executable) {
                byKey.emplace(*entries[index].executable, index);
            }
        }
    }
    return built;
}

std::optional<DesktopEntry> XdgApplicationCatalogue::entryAtFile(const std::filesystem::path& file) {
    std::error_code error;
    if (file.extension() != ".desktop") {
        return std::nullopt;
    }
    std::string id = file.stem().string();
    const auto canonical = std::filesystem::weakly_canonical(file, error);
    for (const auto& folder : folders_) {
        std::error_code folderError;
        const auto root = std::filesystem::weakly_canonical(folder / "applications", folderError);
        if (error || folderError) {
            continue;
        }
        const auto relative = canonical.lexically_relative(root);
        if (!relative.empty() && *relative.begin() != "..") {
            auto inFolder = std::filesystem::path(relative).replace_extension().string();
            std::ranges::replace(inFolder, '/', '-');
            id = inFolder;
            break;
        }
    }
    // Desktop files are small; anything larger is not one and is not read.
    std::string contents;
    std::uintmax_t size = 0;
    if (readBounded(file, limits_.entryBytes, contents, size) != FileRead::read) {
        return std::nullopt;
    }
    auto parsed = parseEntry(contents, id, limits_.entryKeys);
    return parsed ? std::optional(std::move(parsed->entry)) : std::nullopt;
}

std::vector<InstalledApplication> XdgApplicationCatalogue::installedApplications() const {
    std::vector<InstalledApplication> installed;
    Reading reading;
    reading.stopping = &shared_->closing;
    for (ParsedEntry& one : scan(folders_, limits_, reading)) {
        if (!listed(one, session_)) {
            continue;
        }
        installed.push_back(InstalledApplication{.entry = std::move(one.entry), .file = std::move(one.file)});
    }
    return installed;
}

std::optional<DesktopEntry> XdgApplicationCatalogue::entry(std::string_view identity) {
    return lookup(identity).entry;
}

DesktopEntryLookup XdgApplicationCatalogue::lookup(std::string_view identity) {
    prepare();
    const std::shared_ptr<const Index> known = shared_->current();
    if (!known) {
        return {false, std::nullopt};
    }
    const auto found = known->byKey.find(utf8::asciiLowercased(identity));
    if (found == known->byKey.end()) {
        return {true, std::nullopt};
    }
    return {true, known->entries[found->second]};
}

std::optional<ApplicationIcon> XdgApplicationCatalogue::icon(std::string_view identity, int size) {
    const auto found = entry(identity);
    if (!found || !found->icon) {
        return std::nullopt;
    }
    const QString name = QString::fromStdString(*found->icon);
    QImage image;
    if (QDir::isAbsolutePath(name)) {
        // A regular file of an icon's size only: a pipe would hold the read, a huge image the decoder.
        std::string bytes;
        std::uintmax_t size = 0;
        if (readBounded(std::filesystem::path(*found->icon), iconFileBytes, bytes, size) != FileRead::read) {
            return std::nullopt;
        }
        QByteArray data = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
        QBuffer buffer(&data);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        if (const QSize stated = reader.size();
            stated.isValid() &&
            static_cast<std::int64_t>(stated.width()) * stated.height() > iconImagePixels) {
            return std::nullopt;
        }
        image = reader.read();
    } else {
        image = QIcon::fromTheme(name).pixmap(size, size).toImage();
    }
    return iconPixels(image, size);
}

std::optional<ApplicationIcon> XdgApplicationCatalogue::iconPixels(const QImage& image, int size) {
    if (image.isNull() || size <= 0) {
        return std::nullopt;
    }
    const QImage scaled = (image.width() == size && image.height() == size
                               ? image
                               : image.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation))
                              .convertToFormat(QImage::Format_ARGB32);
    ApplicationIcon icon{.width = scaled.width(), .height = scaled.height(), .argb = {}};
    icon.argb.reserve(static_cast<std::size_t>(scaled.width()) * static_cast<std::size_t>(scaled.height()));
    for (int y = 0; y < scaled.height(); ++y) {
        const auto* line = reinterpret_cast<const std::uint32_t*>(scaled.constScanLine(y));
        icon.argb.insert(icon.argb.end(), line, line + scaled.width());
    }
    return icon;
}

}  // namespace glimmet
