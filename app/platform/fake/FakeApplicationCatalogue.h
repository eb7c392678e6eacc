/*
 * Answers catalogue questions from plain containers that a test fills. Identity lookups search
 * entries and depend on scanned, while icons, desktop files and the installed list each have their
 * own container and answer regardless of it. Nothing keeps these containers in step, so a test
 * fills each one its code under test will ask.
 */
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/platform/ApplicationCatalogue.h"

namespace glimmet {

// An installed application as tests list it, its desktop file under /usr/share/applications.
inline InstalledApplication fakeInstalledApplication(std::string id, std::string name,
                                                     std::optional<std::string> icon = std::nullopt,
                                                     std::map<std::string, std::string> localizedNames = {}) {
    // Built before id is moved from below; "editor" gives
    // "/usr/share/applications/editor.desktop".
    std::string file = "/usr/share/applications/" + id + ".desktop";
    return InstalledApplication{.entry = DesktopEntry{.id = std::move(id),
                                                      .name = std::move(name),
                                                      .categories = {},
                                                      .startupWMClass = std::nullopt,
                                                      .executable = std::nullopt,
                                                      .icon = std::move(icon),
                                                      .localizedNames = std::move(localizedNames)},
                                .file = std::move(file)};
}

class FakeApplicationCatalogue final : public ApplicationCatalogue {
  public:
    // Drops the flag lookup returns, so "not known yet" and "no such entry" both come out as
    // nullopt here.
    std::optional<DesktopEntry> entry(std::string_view identity) override { return lookup(identity).entry; }
    DesktopEntryLookup lookup(std::string_view identity) override {
        if (!scanned) {
            return {false, std::nullopt};
        }
        for (const auto& e : entries) {
            // The order of entries decides, not the kind of match: an earlier entry whose
            // executable matches wins over a later one whose id does. An absent optional equals no
            // identity.
            if (e.id == identity || e.startupWMClass == identity || e.executable == identity) {
                return {true, e};
            }
        }
        return {true, std::nullopt};
    }
    // The size is ignored, and queries that find no icon are counted as well.
    std::optional<ApplicationIcon> icon(std::string_view identity, int) override {
        ++iconQueries;
        const auto found = icons.find(std::string(identity));
        return found == icons.end() ? std::nullopt : std::optional<ApplicationIcon>(found->second);
    }
    std::optional<DesktopEntry> entryAtFile(const std::filesystem::path& file) override {
        // Compared as text, so the path must be spelled just as in the map's key.
        const auto found = files.find(file.string());
        return found == files.end() ? std::nullopt : std::optional<DesktopEntry>(found->second);
    }
    // Only stored: changing entries or scanned does not call it, so a test that wants the notice
    // calls changeObserver itself.
    void setChangeObserver(std::function<void()> changed) override { changeObserver = std::move(changed); }
    std::vector<InstalledApplication> installedApplications() const override {
        ++listings;
        return installed;
    }
    std::vector<DesktopEntry> entries;
    // False: the entries are still being read, every question is answered "not known yet".
    bool scanned = true;
    // What the catalogue would call once a reading ended.
    std::function<void()> changeObserver;
    // What installedApplications() answers.
    std::vector<InstalledApplication> installed;
    // Mutable because installedApplications() is const and still counts.
    mutable int listings = 0;
    // Desktop files by path.
    std::map<std::string, DesktopEntry> files;
    std::map<std::string, ApplicationIcon> icons;
    int iconQueries = 0;
};

}  // namespace glimmet
