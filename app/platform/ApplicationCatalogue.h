#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace glimmet {

// One installed application, as its desktop entry describes it.
struct DesktopEntry {
    // The file name without ".desktop", lower-cased ("org.gnome.terminal", "debian-xterm").
    std::string id;
    std::string name;
    std::vector<std::string> categories;
    // Lower-cased; how its windows name themselves.
    std::optional<std::string> startupWMClass;
    // Lower-cased file name of the program the entry runs ("xterm").
    std::optional<std::string> executable;
    // The Icon= value as written: a name of the icon theme or an absolute file.
    std::optional<std::string> icon = std::nullopt;
    // Name[locale] values by locale ("zh_CN", "de").
    std::map<std::string, std::string> localizedNames = {};

    bool hasCategory(std::string_view category) const;
    bool operator==(const DesktopEntry&) const = default;
};

// An application the desktop's menus show, and the desktop file it comes from.
struct InstalledApplication {
    DesktopEntry entry;
    std::filesystem::path file;

    bool operator==(const InstalledApplication&) const = default;
};

// An application's icon as 32-bit ARGB pixels, row by row (not premultiplied).
struct ApplicationIcon {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> argb;

    bool operator==(const ApplicationIcon&) const = default;
};

// What a question to the catalogue found out.
struct DesktopEntryLookup {
    // False while the desktop's entries are still being read: no evidence either way.
    bool known = true;
    std::optional<DesktopEntry> entry = std::nullopt;

    bool operator==(const DesktopEntryLookup&) const = default;
};

// The installed applications. Main thread, but for installedApplications() and setLog().
class ApplicationCatalogue {
  public:
    virtual ~ApplicationCatalogue() = default;
    // The entry an application identity (see ApplicationIdentity) names: by desktop id, by window
    // class or by the program it runs; none when nothing matches, or while the entries are still
    // being read (see lookup). Never waits for them.
    virtual std::optional<DesktopEntry> entry(std::string_view identity) = 0;
    // The same question, telling "not known yet" apart from "no such application".
    virtual DesktopEntryLookup lookup(std::string_view identity) { return {true, entry(identity)}; }
    // Starts reading what `entry` needs off the main thread, for a first question soon to come.
    // Cheap once started; a question asked first starts it too.
    virtual void prepare() {}
    // Where the catalogue says what it left out (an entry too large, a read cut short); called on
    // any thread, never after the catalogue has been given another or is gone.
    virtual void setLog(std::function<void(std::string line)> log) { (void)log; }
    // Called on the main thread once the entries have been read, and after each reading again (a
    // program installed or removed): the answers may have changed.
    virtual void setChangeObserver(std::function<void()> changed) { (void)changed; }
    // The icon of the application an identity names, about `size` pixels square; none when the
    // desktop has none for it, and none while it is still being read (see iconPending): a catalogue
    // that reads icons off the main thread tells its change observer once it has them.
    virtual std::optional<ApplicationIcon> icon(std::string_view identity, int size) = 0;
    // Whether that icon is being read now: a question soon after may find it.
    virtual bool iconPending(std::string_view identity, int size) {
        (void)identity;
        (void)size;
        return false;
    }
    // The entry of one desktop file the user picked, its id as the catalogue would give it; none
    // when the file cannot be read or starts no application.
    virtual std::optional<DesktopEntry> entryAtFile(const std::filesystem::path& file) = 0;
    // Every application the desktop's menus list, in no particular order: no hidden entry and none
    // that asks to stay out of menus; an entry of the user's stands for the system's of the same id.
    // It reads every desktop file each time and keeps nothing, so it runs on any thread: call it
    // off the main thread.
    virtual std::vector<InstalledApplication> installedApplications() const = 0;
};

}  // namespace glimmet
