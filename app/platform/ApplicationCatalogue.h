#pragma once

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

    bool hasCategory(std::string_view category) const;
    bool operator==(const DesktopEntry&) const = default;
};

// The installed applications. Main thread.
class ApplicationCatalogue {
  public:
    virtual ~ApplicationCatalogue() = default;
    // The entry an application identity (see ApplicationIdentity) names: by desktop id, by window
    // class or by the program it runs; none when nothing matches.
    virtual std::optional<DesktopEntry> entry(std::string_view identity) = 0;
};

}  // namespace glimmet
