#pragma once

#include <filesystem>
#include <future>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/platform/ApplicationCatalogue.h"

class QImage;

namespace glimmet {

// The desktop entries under the "applications" folders of the XDG data folders, read once on
// first use. An earlier folder's entry hides a later one with the same id.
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

    // Empty: $XDG_DATA_HOME (or ~/.local/share) then $XDG_DATA_DIRS (or /usr/local/share:/usr/share).
    // No session: this process's.
    explicit XdgApplicationCatalogue(std::vector<std::filesystem::path> dataFolders = {},
                                     std::optional<Session> session = std::nullopt);

    std::optional<DesktopEntry> entry(std::string_view identity) override;
    void prepare() override;
    // The entry's Icon=: an absolute image file, or a name looked up in the icon theme.
    std::optional<ApplicationIcon> icon(std::string_view identity, int size) override;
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
    struct ParsedEntry {
        DesktopEntry entry;
        // Its Exec line passes the program nothing but field codes.
        bool plainExec = false;
        // NoDisplay=true: the application is installed but stays out of the menus.
        bool noDisplay = false;
        // OnlyShowIn and NotShowIn: the desktops the menus show it in, or not.
        std::optional<std::vector<std::string>> onlyShowIn = std::nullopt;
        std::vector<std::string> notShowIn = {};
        // A program that must be installed for the menus to show it.
        std::optional<std::string> tryExec = std::nullopt;
        std::filesystem::path file = {};
    };
    static std::optional<ParsedEntry> parseEntry(std::string_view contents, std::string id);
    // The entries of the data folders, the first of each id, in folder and then name order.
    static std::vector<ParsedEntry> scan(const std::vector<std::filesystem::path>& folders);
    // The menus of `session` show it.
    static bool listed(const ParsedEntry& entry, const Session& session);
    void load();

    std::vector<std::filesystem::path> folders_;
    Session session_;
    bool loaded_ = false;
    // The folders' entries, read on a thread of their own since `prepare`.
    std::future<std::vector<ParsedEntry>> scanning_;
    std::vector<DesktopEntry> entries_;
    std::map<std::string, std::size_t> byKey_;
};

}  // namespace glimmet
