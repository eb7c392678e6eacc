/*
 * Turns a path into a LaunchableApp and starts such an app again later. applicationAt() accepts a
 * desktop entry or an executable file and gathers the lower-cased names that identify it. launch()
 * chooses between GIO and a direct spawn by the same ".desktop" suffix test, so the two must stay
 * in step. An app without a location is looked up by its desktop id. Errors from GLib end up as
 * text in Launched::error, with the pid set to 0.
 */
#include "app/platform/linux/GioDesktopAppLauncher.h"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>

namespace glimmet {

namespace {

// Only bytes below 0x80 are changed, so the multi-byte sequences of UTF-8 names come through
// intact.
std::string launcherLower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) {
        return c < 0x80 ? static_cast<char>(std::tolower(c)) : static_cast<char>(c);
    });
    return text;
}

struct GObjectRelease {
    void operator()(gpointer object) const {
        if (object) {
            g_object_unref(object);
        }
    }
};
using DesktopInfo = std::unique_ptr<GDesktopAppInfo, GObjectRelease>;

struct GErrorRelease {
    void operator()(GError* error) const { g_error_free(error); }
};

constexpr std::string_view desktopSuffix = ".desktop";

std::string withoutDesktopSuffix(std::string name) {
    // The strict comparison leaves a name that is nothing but ".desktop" whole instead of making
    // it empty.
    if (name.size() > desktopSuffix.size() && name.ends_with(desktopSuffix)) {
        name.resize(name.size() - desktopSuffix.size());
    }
    return name;
}

// GIO looks ids up by their exact spelling; the catalogue keeps them lower-cased.
DesktopInfo infoForID(const std::string& lowerID) {
    // The direct lookup spares walking every installed application when the real id is already
    // lower case.
    if (DesktopInfo info{g_desktop_app_info_new((lowerID + ".desktop").c_str())}) {
        return info;
    }
    // The slow way finds ids with capitals: "org.gnome.nautilus" matches
    // "org.gnome.Nautilus.desktop" once that is stripped and lower-cased.
    GList* all = g_app_info_get_all();
    DesktopInfo found;
    for (GList* item = all; item && !found; item = item->next) {
        const char* id = g_app_info_get_id(G_APP_INFO(item->data));
        if (id && launcherLower(withoutDesktopSuffix(id)) == lowerID && G_IS_DESKTOP_APP_INFO(item->data)) {
            // Takes a reference of its own, because freeing the list below drops the one the list
            // holds.
            found.reset(G_DESKTOP_APP_INFO(g_object_ref(item->data)));
        }
    }
    g_list_free_full(all, g_object_unref);
    return found;
}

// GIO calls this with the pid of a process it started; `data` is the address of the pid in
// launch()'s result, so it must point to a std::int32_t that outlives the launch call.
void rememberPID(GDesktopAppInfo*, GPid pid, gpointer data) {
    *static_cast<std::int32_t*>(data) = static_cast<std::int32_t>(pid);
}

}  // namespace

std::optional<LaunchableApp> GioDesktopAppLauncher::applicationAt(const std::string& path) {
    std::error_code error;
    // With an error code, a missing or unreadable path gives false instead of throwing.
    if (!std::filesystem::is_regular_file(path, error)) {
        return std::nullopt;
    }
    const std::string file = std::filesystem::path(path).filename().string();
    LaunchableApp app;
    app.location = path;
    if (file.ends_with(desktopSuffix)) {
        const DesktopInfo info{g_desktop_app_info_new_from_filename(path.c_str())};
        if (!info) {
            return std::nullopt;
        }
        // The id comes from the file name alone, so "/usr/share/applications/Foo.desktop" gives
        // "foo". It is also the first identity, followed by the window class and the executable's
        // name where the entry has them.
        app.desktopID = launcherLower(withoutDesktopSuffix(file));
        app.identities.push_back(*app.desktopID);
        if (const char* wmClass = g_desktop_app_info_get_startup_wm_class(info.get())) {
            app.identities.push_back(launcherLower(wmClass));
        }
        if (const char* executable = g_app_info_get_executable(G_APP_INFO(info.get()))) {
            app.identities.push_back(launcherLower(std::filesystem::path(executable).filename().string()));
        }
        return app;
    }
    // Anything else must be executable by this user; it gets its file name as its one identity and
    // no desktop id.
    if (::access(path.c_str(), X_OK) != 0) {
        return std::nullopt;
    }
    app.identities.push_back(launcherLower(file));
    return app;
}

DesktopAppLauncher::Launched GioDesktopAppLauncher::launch(const LaunchableApp& app) {
    Launched launched;
    GError* rawError = nullptr;
    if (!app.location.empty() && !app.location.ends_with(desktopSuffix)) {
        // A program file: its path is the whole command line, one argument.
        std::string program = app.location;
        // The argument array needs writable characters, hence the local copy of the path, and a
        // null pointer to mark its end.
        char* argv[] = {program.data(), nullptr};
        GPid pid = 0;
        // Without the do-not-reap flag GLib takes care of the exited child itself, so no child
        // watch is needed here. There is no search-path flag either: the location is used as a
        // path, not looked up in PATH.
        if (g_spawn_async(nullptr, argv, nullptr, G_SPAWN_STDIN_FROM_DEV_NULL, nullptr, nullptr, &pid,
                          &rawError)) {
            launched.pid = static_cast<std::int32_t>(pid);
            g_spawn_close_pid(pid);
        }
    } else {
        const DesktopInfo info = !app.location.empty()
                                     ? DesktopInfo{g_desktop_app_info_new_from_filename(app.location.c_str())}
                                     : infoForID(app.desktopID.value_or(std::string()));
        if (!info) {
            launched.error = "找不到应用的桌面文件";
            return launched;
        }
        std::unique_ptr<GAppLaunchContext, GObjectRelease> context{g_app_launch_context_new()};
        g_desktop_app_info_launch_uris_as_manager(info.get(), nullptr, context.get(), G_SPAWN_SEARCH_PATH,
                                                  nullptr, nullptr, rememberPID, &launched.pid, &rawError);
    }
    // Both ways of launching report through rawError. The pid is cleared because rememberPID may
    // have stored one before the failure.
    if (rawError) {
        const std::unique_ptr<GError, GErrorRelease> error{rawError};
        launched.error = error->message ? error->message : "launch failed";
        launched.pid = 0;
    }
    return launched;
}

std::string GioDesktopAppLauncher::homeDirectory() const {
    const char* home = g_get_home_dir();
    return home ? home : "";
}

}  // namespace glimmet
