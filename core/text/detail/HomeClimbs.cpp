/*
 * Rewrites paths that start at home and climb with ".." into the folder they reach. A quick search
 * for "/.." turns away texts with nothing to resolve; others are copied from left to right, and
 * each home path is walked over a stack of folders before it is written back. It works on the text
 * alone, without asking the file system or the real value of HOME.
 */
#include "core/text/detail/HomeClimbs.h"

#include <algorithm>
#include <array>
#include <vector>

#include "core/support/FindBytes.h"

namespace glimmet::TextContextDetector {

namespace {

// The resolution itself, apart so that the caller holds no copies of the text it makes (a copy of
// a view the compiler builds with one load of the two halves just stored waits for both).
[[gnu::noinline]] std::optional<std::string> homeClimbsResolvedIn(std::string_view text) {
    const auto endsPath = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == ';' || c == '|' || c == '&' || c == '<' ||
               c == '>' || c == ')';
    };
    static constexpr std::array<std::string_view, 3> homes{"${HOME}", "$HOME", "~"};
    // The user's own folder in a resolved path; no folder has this name.
    static constexpr std::string_view user = "\x01";
    std::string out;
    bool changed = false;
    for (std::size_t i = 0; i < text.size();) {
        const bool wordStart =
            i == 0 || std::string_view(" \t\n;|&(='\"`:").find(text[i - 1]) != std::string_view::npos;
        // The "/" must follow at once, so "$HOMEDIR/" and "~bob/" are not taken for home.
        const auto home = std::find_if(homes.begin(), homes.end(), [&](std::string_view h) {
            return text.substr(i).starts_with(h) && text.substr(i + h.size()).starts_with("/");
        });
        if (!wordStart || home == homes.end()) {
            out += text[i++];
            continue;
        }
        std::size_t end = i;
        while (end < text.size() && !endsPath(text[end])) {
            ++end;
        }
        // No spelling of home holds a byte that ends a path, so `end` lies past it and the length
        // cannot wrap.
        const std::string_view path = text.substr(i + home->size(), end - i - home->size());
        std::vector<std::string_view> folders{"home", user};
        bool climbs = false;
        for (std::size_t at = 0; at < path.size();) {
            const std::size_t slash = std::min(path.find('/', at), path.size());
            const std::string_view part = path.substr(at, slash - at);
            if (part == "..") {
                climbs = true;
                // Climbing stops at the root: "~/../../.." pops the two starting folders, then
                // nothing more.
                if (!folders.empty()) {
                    folders.pop_back();
                }
            } else if (!part.empty() && part != ".") {
                folders.push_back(part);
            }
            at = slash + 1;
        }
        if (!climbs) {
            out.append(text.substr(i, end - i));
        } else {
            changed = true;
            // "~/x/.." leaves both starting folders and gives "~", while "~/../bob" has lost the
            // marker and gives "/home/bob".
            const bool inHome = folders.size() >= 2 && folders[0] == "home" && folders[1] == user;
            std::string resolved = inHome ? "~" : "";
            for (std::size_t k = inHome ? 2 : 0; k < folders.size(); ++k) {
                resolved += "/";
                resolved += folders[k];
            }
            // An empty stack is the root, written "/"; otherwise a closing slash is kept, so
            // "~/x/../" gives "~/".
            if (resolved.empty() || path.ends_with("/")) {
                resolved += "/";
            }
            out += resolved;
        }
        i = end;
    }
    return changed ? std::optional(std::move(out)) : std::nullopt;
}

}  // namespace

std::optional<std::string> homeClimbsResolved(std::string_view text) {
    if (findBytes(text, "/..") == std::string_view::npos) {
        return std::nullopt;
    }
    return homeClimbsResolvedIn(text);
}

}  // namespace glimmet::TextContextDetector
