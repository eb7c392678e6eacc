#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/models/MainPage.h"

namespace glimmet {

// What a glimmet:// address another program sent asks for. Its name is one of the table's, never
// what the caller put in the address, so it may reach the log.
struct URLCommand {
    enum class Kind { trigger, palette, pause, resume, update, page };

    Kind kind = Kind::page;
    MainPage page = MainPage::overview;
    std::string_view name;

    // None for another scheme; an unknown command opens the overview.
    static std::optional<URLCommand> parse(std::string_view url);
};

// One message of the single-instance channel: at most `maxAddresses` addresses of at most
// `maxLength` bytes are read, in order; the rest is dropped and counted, so a flood from another
// program can neither hold the program nor fill its log.
struct URLMessage {
    static constexpr std::size_t maxAddresses = 16;
    static constexpr std::size_t maxLength = 2048;

    std::vector<std::optional<URLCommand>> commands;
    std::size_t received = 0;
    std::size_t dropped = 0;

    static URLMessage read(const std::vector<std::string>& urls);
    // The warning for a message that lost addresses; none when nothing was dropped.
    std::optional<std::string> dropLogLine() const;
};

}  // namespace glimmet
