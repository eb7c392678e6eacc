#include "app/platform/linux/XdgApplicationCatalogue.h"

#include <malloc.h>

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
#include <thread>

#include "core/support/Utf8.h"

namespace glimmet {

namespace {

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

}  // namespace

// The entries by what names them: the id first, then the window class, then the program run.
struct XdgApplicationCatalogue::Index {
    DesktopEntryFiles::Entries entries;
    std::map<std::string, std::size_t> byKey;
};

// What the catalogue and its reading thread share; the thread may outlive the catalogue.
struct XdgApplicationCatalogue::Shared {
    std::atomic<bool> closing{false};
    // The reading thread's own: what the files were when last read.
    DesktopEntryFiles files;
    std::mutex lock;
    // None until the first reading has ended.
    std::shared_ptr<const Index> index;
    std::mutex logLock;
    std::function<void(std::string)> log;
    // Main thread only.
    std::function<void()> changed;

    // Icons by their Icon= value and size, the ones being read, and what is still to be read.
    using IconKey = std::pair<std::string, int>;
    std::mutex iconLock;
    std::map<IconKey, std::optional<ApplicationIcon>> icons;
    std::set<IconKey> iconsPending;
    std::vector<std::pair<IconKey, std::vector<std::string>>> iconQueue;
    bool iconReader = false;
    std::vector<std::filesystem::path> folders;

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
      shared_(std::make_shared<Shared>()) {
    shared_->folders = folders_;
}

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
    return !entry.tryExec || DesktopEntryFiles::programInstalled(*entry.tryExec, session.programFolders);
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
    auto parsed = DesktopEntryFiles::parse(contents, std::move(id));
    return parsed ? std::optional(std::move(parsed->entry)) : std::nullopt;
}

void XdgApplicationCatalogue::prepare() {
    if (watch_) {
        return;
    }
    // The reading holds only what it shares with the catalogue, which may go before it ends.
    const DesktopEntryFiles::Limits fileLimits{limits_.entryBytes, limits_.entryKeys, limits_.readingTime};
    watch_ = std::make_unique<ApplicationFoldersWatch>(
        folders_, FolderChangePacing::Timing{limits_.settle, limits_.longestWait, limits_.minInterval},
        [shared = shared_, folders = folders_, limits = fileLimits] {
            DesktopEntryFiles::Reading reading;
            reading.stopping = &shared->closing;
            DesktopEntryFiles::Entries parsed = shared->files.read(folders, limits, reading);
            if (shared->closing) {
                return;  // cut short: not what the folders hold
            }
            // Nothing new since the last reading: the same entries, the same report, no news.
            if (shared->current() && !reading.changed()) {
                return;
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
            const std::shared_ptr<const Index> read = index(std::move(parsed));
            {
                const std::lock_guard guard(shared->lock);
                shared->index = read;
            }
            tellChanged(shared);
        },
        // The burst's passing allocations go back to the system once the folders are quiet.
        [] { malloc_trim(0); });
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
    DesktopEntryFiles::Entries parsed) {
    auto built = std::make_shared<Index>();
    built->entries = std::move(parsed);
    const DesktopEntryFiles::Entries& entries = built->entries;
    std::map<std::string, std::size_t>& byKey = built->byKey;
    // A name finds the entry of that id first, then the one whose windows carry it as their class,
    // then one that runs a program of that name, plainly before with options of its own: the
    // xfce4-terminal program is the Xfce Terminal entry, not Xfce Terminal Settings, which runs
    // "xfce4-terminal --preferences".
    for (std::size_t index = 0; index < entries.size(); ++index) {
        byKey.emplace(entries[index]->entry.id, index);
    }
    for (std::size_t index = 0; index < entries.size(); ++index) {
        if (const auto& windowClass = entries[index]->entry.startupWMClass) {
            byKey.emplace(*windowClass, index);
        }
    }
    for (const bool wantPlain : {true, false}) {
        for (std::size_t index = 0; index < entries.size(); ++index) {
            if (entries[index]->plainExec == wantPlain && entries[index]->entry.executable) {
                byKey.emplace(*entries[index]->entry.executable, index);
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
    if (DesktopEntryFiles::readBounded(file, limits_.entryBytes, contents, size) !=
        DesktopEntryFiles::FileRead::read) {
        return std::nullopt;
    }
    auto parsed = DesktopEntryFiles::parse(contents, id, limits_.entryKeys);
    return parsed ? std::optional(std::move(parsed->entry)) : std::nullopt;
}

std::vector<InstalledApplication> XdgApplicationCatalogue::installedApplications() const {
    std::vector<InstalledApplication> installed;
    DesktopEntryFiles::Reading reading;
    reading.stopping = &shared_->closing;
    // A reading of its own that keeps nothing: this may run on any thread.
    DesktopEntryFiles files;
    for (const auto& one :
         files.read(folders_, {limits_.entryBytes, limits_.entryKeys, limits_.readingTime}, reading)) {
        if (!listed(*one, session_)) {
            continue;
        }
        installed.push_back(InstalledApplication{.entry = one->entry, .file = one->file});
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
    return {true, known->entries[found->second]->entry};
}

void XdgApplicationCatalogue::tellChanged(const std::shared_ptr<Shared>& shared) {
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
}

std::optional<ApplicationIcon> XdgApplicationCatalogue::icon(std::string_view identity, int size) {
    const auto found = entry(identity);
    if (!found || !found->icon || size <= 0) {
        return std::nullopt;
    }
    Shared::IconKey key{*found->icon, size};
    const std::lock_guard guard(shared_->iconLock);
    if (const auto known = shared_->icons.find(key); known != shared_->icons.end()) {
        return known->second;
    }
    if (!shared_->iconsPending.insert(key).second) {
        return std::nullopt;
    }
    // The theme is the toolkit's word, asked here on the main thread; the files are looked at there.
    std::vector<std::string> themes;
    if (const QString theme = QIcon::themeName(); !theme.isEmpty()) {
        themes.push_back(theme.toStdString());
    }
    shared_->iconQueue.emplace_back(std::move(key), std::move(themes));
    if (!shared_->iconReader) {
        shared_->iconReader = true;
        // Ends once nothing is left to read; not joined, as the folders' reading.
        std::thread([shared = shared_] { readIcons(shared); }).detach();
    }
    return std::nullopt;
}

bool XdgApplicationCatalogue::iconPending(std::string_view identity, int size) {
    const auto found = entry(identity);
    if (!found || !found->icon) {
        return false;
    }
    const std::lock_guard guard(shared_->iconLock);
    return shared_->iconsPending.contains(Shared::IconKey{*found->icon, size});
}

void XdgApplicationCatalogue::readIcons(const std::shared_ptr<Shared>& shared) {
    std::optional<std::filesystem::path> home;
    if (const char* user = std::getenv("HOME"); user != nullptr && *user != '\0') {
        home = user;
    }
    for (;;) {
        std::pair<Shared::IconKey, std::vector<std::string>> job;
        {
            const std::lock_guard guard(shared->iconLock);
            if (shared->iconQueue.empty() || shared->closing) {
                shared->iconReader = false;
                break;
            }
            job = std::move(shared->iconQueue.front());
            shared->iconQueue.erase(shared->iconQueue.begin());
        }
        const IconThemeFiles theme(job.second, shared->folders, home);
        std::optional<ApplicationIcon> read = readIcon(job.first.first, job.first.second, theme);
        const std::lock_guard guard(shared->iconLock);
        // Icons are asked for by the rows shown: a few dozen. Past the bound the memory starts afresh.
        if (shared->icons.size() >= keptIcons) {
            shared->icons.clear();
        }
        shared->icons.insert_or_assign(job.first, std::move(read));
        shared->iconsPending.erase(job.first);
    }
    tellChanged(shared);
}

std::optional<ApplicationIcon> XdgApplicationCatalogue::readIcon(const std::string& icon, int size,
                                                                 const IconThemeFiles& theme) {
    std::filesystem::path file(icon);
    if (!file.is_absolute()) {
        auto found = theme.find(icon, size);
        if (!found) {
            return std::nullopt;
        }
        file = std::move(*found);
    }
    // A regular file of an icon's size only: a pipe would hold the read, a huge image the decoder.
    std::string bytes;
    std::uintmax_t fileSize = 0;
    if (DesktopEntryFiles::readBounded(file, iconFileBytes, bytes, fileSize) !=
        DesktopEntryFiles::FileRead::read) {
        return std::nullopt;
    }
    QByteArray data = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize stated = reader.size();
    if (stated.isValid() && static_cast<std::int64_t>(stated.width()) * stated.height() > iconImagePixels) {
        return std::nullopt;
    }
    // A drawing is drawn at the size asked, not at the size it states.
    if (reader.format() == "svg" || reader.format() == "svgz") {
        reader.setScaledSize(stated.isValid() ? stated.scaled(size, size, Qt::KeepAspectRatio)
                                              : QSize(size, size));
    }
    return iconPixels(reader.read(), size);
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