/*
 * Builds a fixed search order once, in the constructor, and then probes the file system along it
 * for each find(). bases_ holds the icon folders and themes_ the flattened inheritance, both in
 * order of preference. find() nests theme, base, size folder, layout and extension, from outermost
 * to innermost, and returns the first file that exists. Nothing is cached, so icons installed
 * later under known themes are found, while a changed index.theme needs a new object.
 */
#include "app/platform/linux/IconThemeFiles.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <system_error>

namespace glimmet {

namespace {

// The order is a preference: within one folder a PNG wins over an SVG, and that over an XPM.
constexpr std::array<const char*, 3> kExtensions{".png", ".svg", ".xpm"};
// How deep a theme's inheritance is followed, and how many themes in all.
constexpr std::size_t kMaxThemes = 12;

bool isFile(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

// The themes an index.theme names after "Inherits=".
std::vector<std::string> inheritedThemes(const std::filesystem::path& indexFile) {
    std::vector<std::string> themes;
    std::ifstream in(indexFile);
    std::string line;
    // The line limit bounds the work on an oversized file; the first "Inherits=" line ends the
    // loop earlier.
    for (int lines = 0; lines < 2000 && std::getline(in, line); ++lines) {
        if (!line.starts_with("Inherits=")) {
            continue;
        }
        std::string rest = line.substr(9);
        std::size_t at = 0;
        // "Adwaita, hicolor" is cut at 7 and then at its end, 16, giving "Adwaita" and "hicolor";
        // `at` becomes 17 and the loop stops. An empty list gives one empty piece, which is
        // dropped.
        while (at <= rest.size()) {
            const std::size_t comma = std::min(rest.find(',', at), rest.size());
            std::string theme = rest.substr(at, comma - at);
            std::erase_if(theme, [](char c) { return c == ' ' || c == '\r'; });
            // The names become path components under the icon folders, so those that would lead
            // elsewhere are left out.
            if (!theme.empty() && theme.find('/') == std::string::npos && theme != "." && theme != "..") {
                themes.push_back(std::move(theme));
            }
            at = comma + 1;
        }
        break;
    }
    return themes;
}

// The size folders to try for `size`: the size itself, larger ones, the scalable one, smaller ones.
std::vector<std::string> sizeFolders(int size) {
    // Must stay ascending: walked forwards it gives the nearest larger size first, walked
    // backwards the nearest smaller one.
    static constexpr std::array<int, 14> kSizes{16, 22, 24, 32, 36, 48, 64, 72, 96, 128, 192, 256, 512, 1024};
    std::vector<std::string> folders;
    const auto sized = [](int pixels) { return std::to_string(pixels) + "x" + std::to_string(pixels); };
    // For 48 the list is 48x48, 64x64 and so on up to 1024x1024, scalable, then 36x36 down to
    // 16x16. The strict comparisons below keep 48x48 from coming twice.
    folders.push_back(sized(size));
    for (const int pixels : kSizes) {
        if (pixels > size) {
            folders.push_back(sized(pixels));
        }
    }
    folders.emplace_back("scalable");
    for (auto it = kSizes.rbegin(); it != kSizes.rend(); ++it) {
        if (*it < size) {
            folders.push_back(sized(*it));
        }
    }
    return folders;
}

}  // namespace

IconThemeFiles::IconThemeFiles(std::vector<std::string> themes,
                               std::vector<std::filesystem::path> dataFolders,
                               std::optional<std::filesystem::path> home) {
    if (home) {
        bases_.push_back(*home / ".icons");
    }
    for (const auto& folder : dataFolders) {
        bases_.push_back(folder / "icons");
    }
    // The themes in order, each followed by those it inherits, hicolor last, each once.
    std::vector<std::string> pending = std::move(themes);
    // `pending` is a stack taken from its back, so the first theme has to lie last.
    std::reverse(pending.begin(), pending.end());
    // Skipping themes already listed ends inheritance cycles. hicolor is held back until after the
    // loop, and so comes on top of the limit.
    while (!pending.empty() && themes_.size() < kMaxThemes) {
        std::string theme = std::move(pending.back());
        pending.pop_back();
        if (theme.empty() || theme == "hicolor" || std::ranges::find(themes_, theme) != themes_.end()) {
            continue;
        }
        themes_.push_back(theme);
        for (const auto& base : bases_) {
            if (const auto index = base / theme / "index.theme"; isFile(index)) {
                auto inherited = inheritedThemes(index);
                // Pushed in reverse so that the first inherited theme is taken next: themes A, B
                // where A inherits C, D become A, C, D, B, hicolor. Only the first base that has
                // the theme's index is read for this.
                pending.insert(pending.end(), inherited.rbegin(), inherited.rend());
                break;
            }
        }
    }
    themes_.emplace_back("hicolor");
}

std::optional<std::filesystem::path> IconThemeFiles::find(const std::string& name, int size) const {
    if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") {
        return std::nullopt;
    }
    // Only the three known endings are cut, so a dotted name such as "org.gnome.Maps" stays whole.
    std::string stem = name;
    for (const char* extension : kExtensions) {
        if (stem.ends_with(extension)) {
            stem.resize(stem.size() - std::char_traits<char>::length(extension));
            break;
        }
    }
    const std::vector<std::string> sizes = sizeFolders(size);
    // Theme outranks size: a small icon in an earlier theme is chosen over one of the exact size
    // in a later theme.
    for (const std::string& theme : themes_) {
        for (const auto& base : bases_) {
            const auto root = base / theme;
            std::error_code error;
            // Skipping an absent theme folder here saves up to 90 file checks for size 48: 15 size
            // folders, two layouts, three extensions.
            if (!std::filesystem::is_directory(root, error)) {
                continue;
            }
            // For the second layout "48x48" is cut at its x to "48", while "scalable" has no x and
            // stays whole.
            for (const std::string& folder : sizes) {
                // Themes lay out "48x48/apps" or "apps/48".
                for (const auto& apps :
                     {root / folder / "apps", root / "apps" / folder.substr(0, folder.find('x'))}) {
                    for (const char* extension : kExtensions) {
                        if (auto file = apps / (stem + extension); isFile(file)) {
                            return file;
                        }
                    }
                }
            }
        }
    }
    // This folder is flat, so the requested size plays no part in the fallback.
    for (const char* extension : kExtensions) {
        if (auto file = std::filesystem::path("/usr/share/pixmaps") / (stem + extension); isFile(file)) {
            return file;
        }
    }
    return std::nullopt;
}

}  // namespace glimmet
