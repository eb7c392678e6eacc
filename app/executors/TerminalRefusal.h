#pragma once

#include <string>
#include <string_view>

#include "app/executors/ExecutorLanguage.h"
#include "app/platform/LaunchedProgram.h"

namespace glimmet {

// What to tell the user when a terminal ended without opening its window: its own words, in short.
class TerminalRefusal {
  public:
    // How much of the terminal's line a message carries, in characters.
    static constexpr std::size_t maxLineLength = 160;

    // `programPath` names the terminal; the answer is in `language`.
    static std::string message(std::string_view programPath, const LaunchedProgram::Exit& exit,
                               const ExecutorLanguage& language);

    // The line of the standard error that says what went wrong: the first that speaks of an error
    // (argument parsers print their usage first), else the first with any text; without control
    // characters or escape sequences, cut to `maxLineLength` characters. Empty when it said nothing.
    static std::string ownLine(std::string_view errorOutput);
};

}  // namespace glimmet
