#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/platform/ApplicationCatalogue.h"
#include "app/platform/linux/ApplicationFoldersWatch.h"
#include "app/platform/linux/DesktopEntryFiles.h"
#include "app/platform/linux/IconThemeFiles.h"

class QImage;

namespace glimmet {

// The desktop entries under the "applications" folders of the XDG data folders, read on a thread
// of their own from the first question on, and read again when those folders change (a program
// installed while the program runs): then only the files that changed are read (DesktopEntryFiles),
// and changes that never stop are read at a bounded pace. The program makes one and shares it. An earlier
// folder's entry hides a later one with the same id. A question never waits for the reading: until it has
// ended the answer is "not known yet". What one entry or one reading may cost is bounded (`Limits`); an entry
// over them is left out.
class XdgApplicationCatalogue final : public ApplicationCatalogue {
  public:
    // What decides whether the menus show an entry here.
    struct Session {
        // $XDG_CURRENT_DESKTOP, split at its colons ("ubuntu", "GNOME").
        std::vector<std::string> desktops;
        // $PATH, split at its colons: where a TryExec program without a folder is looked for.
        std::vector<std::filesystem::path> programFolders;

        static Session current();
    };

    struct Limits {
        // Real entries are a few kilobytes with a few hundred keys, translations and all.
        std::uintmax_t entryBytes = 1024 * 1024;
        std::size_t entryKeys = 10000;
        // One reading of all the folders.
        std::chrono::milliseconds readingTime{5000};
        // Quiet after a change of the folders before they are read again; under changes that never
        // stop, a reading at the latest this long after the first, and never sooner than the least
        // interval after the last reading ended.
        std::chrono::milliseconds settle{500};
        std::chrono::milliseconds longestWait{3000};
        std::chrono::milliseconds minInterval{1000};
    };

    // Empty: $XDG_DATA_HOME (or ~/.local/share) then $XDG_DATA_DIRS (or /usr/local/share:/usr/share).
    // No session: this process's.
    explicit XdgApplicationCatalogue(std::vector<std::filesystem::path> dataFolders = {},
                                     std::optional<Session> session = std::nullopt);
    XdgApplicationCatalogue(std::vector<std::filesystem::path> dataFolders, std::optional<Session> session,
                            Limits limits);
    ~XdgApplicationCatalogue() override;
    XdgApplicationCatalogue(const XdgApplicationCatalogue&) = delete;
    XdgApplicationCatalogue& operator=(const XdgApplicationCatalogue&) = delete;

    std::optional<DesktopEntry> entry(std::string_view identity) override;
    DesktopEntryLookup lookup(std::string_view identity) override;
    void prepare() override;
    void setLog(std::function<void(std::string line)> log) override;
    void setChangeObserver(std::function<void()> changed) override;
    // An icon file's bytes and its image's pixels at most: no application's icon comes near them.
    static constexpr std::uintmax_t iconFileBytes = 4 * 1024 * 1024;
    static constexpr std::int64_t iconImagePixels = 4096 * 4096;
    // The entry's Icon=: an absolute image file (a regular file within the limits above, never
    // waited for), or a name looked up in the icon theme's folders (IconThemeFiles). Read and decoded
    // on a thread of the catalogue's own: the first question answers none, the change observer is
    // told once the icons asked for are read, and the next question finds them. At most
    // `keptIcons` are kept.
    std::optional<ApplicationIcon> icon(std::string_view identity, int size) override;
    bool iconPending(std::string_view identity, int size) override;
    static constexpr std::size_t keptIcons = 128;
    // The icon an Icon= value names, read and decoded at once; any thread.
    static std::optional<ApplicationIcon> readIcon(const std::string& icon, int size,
                                                   const IconThemeFiles& theme);
    // A file under an "applications" folder of the data folders takes the id the catalogue gives
    // it; any other file its name without ".desktop".
    std::optional<DesktopEntry> entryAtFile(const std::filesystem::path& file) override;
    std::vector<InstalledApplication> installedApplications() const override;
    // An image scaled to fit `size` square, as pixels; none for a null image.
    static std::optional<ApplicationIcon> iconPixels(const QImage& image, int size);

    // One desktop file's [Desktop Entry] group; none when it is hidden or not an application.
    static std::optional<DesktopEntry> parse(std::string_view contents, std::string id);
    static std::vector<std::filesystem::path> defaultDataFolders();

  private:
    using ParsedEntry = DesktopEntryFiles::Entry;
    // The menus of `session` show it.
    static bool listed(const ParsedEntry& entry, const Session& session);
    struct Index;
    static std::shared_ptr<const Index> index(DesktopEntryFiles::Entries parsed);
    struct Shared;
    // Posts `changed` to the main thread, as long as the catalogue is there.
    static void tellChanged(const std::shared_ptr<Shared>& shared);
    static void readIcons(const std::shared_ptr<Shared>& shared);

    std::vector<std::filesystem::path> folders_;
    Session session_;
    Limits limits_;
    std::shared_ptr<Shared> shared_;
    // Made by the first question: reads the folders and reads them again after changes.
    std::unique_ptr<ApplicationFoldersWatch> watch_;
};

}  // namespace glimmet
