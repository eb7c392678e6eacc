/*
 * Finds the address a kitty process listens on for remote control, either from its argument list
 * or from the text of its configuration. Both lookups keep the last setting they meet, treat an
 * empty one as no address, and put the process id in place of the {kitty_pid} marker. They share
 * no state, so neither depends on the other having run.
 */
#include "app/executors/KittySocket.h"

namespace glimmet {

namespace {

std::string withKittyPID(std::string address, std::int32_t pid) {
    const std::string marker = "{kitty_pid}";
    // Each pass replaces one marker with digits, which cannot form a new marker, so the loop ends.
    for (std::size_t at = address.find(marker); at != std::string::npos; at = address.find(marker)) {
        address.replace(at, marker.size(), std::to_string(pid));
    }
    return address;
}

std::string_view trimBlanksOf(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
        text.remove_suffix(1);
    }
    return text;
}

}  // namespace

std::optional<std::string> KittySocket::fromArguments(const std::vector<std::string>& arguments,
                                                      std::int32_t pid) {
    std::optional<std::string> address;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--listen-on" && i + 1 < arguments.size()) {
            address = arguments[++i];
        } else if (argument.starts_with("--listen-on=")) {
            address = argument.substr(std::string_view("--listen-on=").size());
        } else if ((argument == "-o" || argument == "--override") && i + 1 < arguments.size() &&
                   arguments[i + 1].starts_with("listen_on=")) {
            // The setting is a separate argument here, so i steps over it and it is not examined
            // again as an option.
            address = arguments[++i].substr(std::string_view("listen_on=").size());
        } else if (argument == "--") {
            break;  // the rest is the program kitty runs
        }
    }
    if (!address || address->empty()) {
        return std::nullopt;
    }
    return withKittyPID(*address, pid);
}

std::optional<std::string> KittySocket::fromConfiguration(std::string_view configuration, std::int32_t pid) {
    std::optional<std::string> address;
    std::size_t start = 0;
    while (start <= configuration.size()) {
        const std::size_t end = std::min(configuration.find('\n', start), configuration.size());
        const std::string_view line = trimBlanksOf(configuration.substr(start, end - start));
        // The blank required after the name keeps longer setting names out. A bare listen_on is
        // skipped, so an earlier value stands.
        if (line.starts_with("listen_on") && line.size() > 9 && (line[9] == ' ' || line[9] == '\t')) {
            const std::string_view value = trimBlanksOf(line.substr(9));
            // A later "none" clears an address set further up.
            address = value == "none" ? std::nullopt : std::optional<std::string>(std::string(value));
        }
        start = end + 1;
    }
    if (!address || address->empty()) {
        return std::nullopt;
    }
    // With pid 42, unix:/tmp/kitty becomes unix:/tmp/kitty-42, while unix:@kitty stays as it is.
    if (address->starts_with("unix:") && !address->starts_with("unix:@") &&
        address->find("{kitty_pid}") == std::string::npos) {
        return *address + "-" + std::to_string(pid);
    }
    return withKittyPID(*address, pid);
}

}  // namespace glimmet
