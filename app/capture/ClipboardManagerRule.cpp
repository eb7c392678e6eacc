/*
 * Tells whether a clipboard manager is running by holding the desktop's bus names and process
 * names against a fixed table, with the ownership of CLIPBOARD_MANAGER as the last resort. `ask`
 * adds the caller's answer to a waiting list and starts one read on the queue; the read runs
 * `identify`, and `deliver` hands the outcome to everyone on the list. The list also marks that a
 * read is out, so only the main thread touches it.
 */
#include "app/capture/ClipboardManagerRule.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

namespace glimmet {
namespace {

struct KnownManager {
    std::string_view name;
    // A name ending in '*' stands for every name it begins.
    std::string_view busName;
    std::string_view process;
};

// Most keep no CLIPBOARD_MANAGER: they watch CLIPBOARD and record each change.
constexpr auto knownManagers = std::to_array<KnownManager>({
    {"CopyQ", "", "copyq"},
    // Plasma runs it inside plasmashell: known there by its bus name alone.
    {"Klipper", "org.kde.klipper", "klipper"},
    {"GPaste", "org.gnome.GPaste*", "gpaste-daemon"},
    {"Diodon", "", "diodon"},
    {"Parcellite", "", "parcellite"},
    {"ClipIt", "", "clipit"},
    {"xfce4-clipman", "", "xfce4-clipman"},
});

bool busNameMatches(std::string_view pattern, std::string_view name) {
    // A manager without a bus name is known by its process alone, so the empty pattern must not
    // match.
    if (pattern.empty()) {
        return false;
    }
    // "org.gnome.GPaste*" loses its star and matches "org.gnome.GPaste" as well as any longer name
    // that starts so.
    if (pattern.ends_with('*')) {
        return name.starts_with(pattern.substr(0, pattern.size() - 1));
    }
    return name == pattern;
}

}  // namespace

ClipboardManagerRule::ClipboardManagerRule(ClipboardManagerProbe& probe, SerialQueue& queue,
                                           Scheduler& scheduler)
    : probe_(probe), queue_(queue), scheduler_(scheduler) {}

std::optional<std::string> ClipboardManagerRule::identify(const std::vector<std::string>& busNames,
                                                          const std::vector<std::string>& processes,
                                                          bool selectionManagerOwned) {
    // The first row that matches gives the name, so table order decides when two managers run.
    for (const auto& manager : knownManagers) {
        const bool onTheBus = std::ranges::any_of(
            busNames, [&](const std::string& name) { return busNameMatches(manager.busName, name); });
        if (onTheBus || std::ranges::find(processes, manager.process) != processes.end()) {
            return std::string(manager.name);
        }
    }
    if (selectionManagerOwned) {
        return std::string("the owner of CLIPBOARD_MANAGER");
    }
    return std::nullopt;
}

const std::vector<std::string>& ClipboardManagerRule::processNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> all;
        for (const auto& manager : knownManagers) {
            all.emplace_back(manager.process);
        }
        return all;
    }();
    return names;
}

void ClipboardManagerRule::ask(Answer answer) {
    waiting_.push_back(std::move(answer));
    if (waiting_.size() > 1) {
        return;
    }
    queue_.async([this, &probe = probe_, &scheduler = scheduler_, lastBusNames = lastBusNames_,
                  alive = std::weak_ptr<int>(alive_)] {
        // Where the bus gives no list, the last one stays in use. The list is held by shared
        // pointer, so the job can still write it after the rule is gone.
        if (auto names = probe.busNames()) {
            *lastBusNames = std::move(*names);
        }
        const auto manager =
            identify(*lastBusNames, probe.runningOf(processNames()), probe.selectionManagerOwned());
        scheduler.post([this, alive, manager] {
            // `this` is touched only after this check, back on the thread where the rule lives.
            if (!alive.expired()) {
                deliver(manager);
            }
        });
    });
}

void ClipboardManagerRule::deliver(const std::optional<std::string>& manager) {
    // An answer may ask again: a new read for it.
    const std::vector<Answer> waiting = std::exchange(waiting_, {});
    for (const auto& answer : waiting) {
        answer(manager);
    }
}

bool ClipboardManagerRule::takeNotice() {
    return !std::exchange(noticeTaken_, true);
}

}  // namespace glimmet
