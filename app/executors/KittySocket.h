#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace glimmet {

// Where a running kitty listens for remote control: its --listen-on argument (also as
// "-o listen_on=…"), else the listen_on setting of its configuration, where kitty adds
// "-<pid>" to a socket path that does not name {kitty_pid} itself.
struct KittySocket {
    static std::optional<std::string> fromArguments(const std::vector<std::string>& arguments,
                                                    std::int32_t pid);
    static std::optional<std::string> fromConfiguration(std::string_view configuration, std::int32_t pid);
};

}  // namespace glimmet
