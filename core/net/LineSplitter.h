#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "core/net/HttpSession.h"
#include "core/net/HttpTypes.h"

namespace glimmet {

// Splits bytes into lines at LF, CR and CR LF, also when a line end or a UTF-8 character
// is split between two pieces. Lines are returned without their end.
class LineSplitter {
  public:
    explicit LineSplitter(std::size_t maxLineBytes) : maxLineBytes_(maxLineBytes) {}

    // Appends the bytes and moves every completed line to `lines`; false (and nothing more
    // accepted) once a line grew beyond the bound.
    bool feed(std::string_view bytes, std::deque<std::string>& lines);

    // The unterminated last line, if any.
    std::optional<std::string> finish();

  private:
    std::size_t maxLineBytes_;
    std::string partial_;
    bool afterCR_ = false;
    bool overflowed_ = false;
};

// Reads an open response body line by line with a bound on each line.
class HttpLineReader {
  public:
    HttpLineReader(HttpStream& stream, std::size_t maxLineBytes) : stream_(stream), splitter_(maxLineBytes) {}

    // The next line, nothing at the end of the body, or the error that ended it (lines
    // completed before a failure come first).
    HttpResult<std::optional<std::string>> next();

  private:
    HttpStream& stream_;
    LineSplitter splitter_;
    std::deque<std::string> lines_;
    bool ended_ = false;
    std::optional<HttpError> error_;
};

}  // namespace glimmet
