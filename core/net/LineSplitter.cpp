/*
 * Turns the pieces of a response body into lines. next() hands out queued lines and reads another
 * piece only when the queue is empty. feed() cuts the piece and carries an unfinished line over to
 * the next one; finish() gives up that rest when the body ends.
 */
#include "core/net/LineSplitter.h"

namespace glimmet {

bool LineSplitter::feed(std::string_view bytes, std::deque<std::string>& lines) {
    if (overflowed_) {
        return false;
    }
    std::size_t start = 0;
    // The line before that CR is already out, so an LF here belongs to the same line end: "a\r"
    // then "\nb" gives no empty line. An empty piece keeps the flag.
    if (afterCR_ && !bytes.empty()) {
        afterCR_ = false;
        if (bytes.front() == '\n') {
            start = 1;
        }
    }
    for (std::size_t i = start; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c != '\n' && c != '\r') {
            continue;
        }
        // Checked before the append, so partial_ stays within the bound: with 4, "ab" then "cd"
        // passes, "ab" then "cde" fails.
        if (partial_.size() + (i - start) > maxLineBytes_) {
            overflowed_ = true;
            return false;
        }
        partial_.append(bytes.substr(start, i - start));
        lines.push_back(std::move(partial_));
        partial_.clear();
        if (c == '\r') {
            if (i + 1 < bytes.size()) {
                if (bytes[i + 1] == '\n') {
                    ++i;
                }
            } else {
                afterCR_ = true;
            }
        }
        start = i + 1;
    }
    if (partial_.size() + (bytes.size() - start) > maxLineBytes_) {
        overflowed_ = true;
        return false;
    }
    partial_.append(bytes.substr(start));
    return true;
}

std::optional<std::string> LineSplitter::finish() {
    if (partial_.empty() || overflowed_) {
        return std::nullopt;
    }
    std::string last = std::move(partial_);
    partial_.clear();
    return last;
}

HttpResult<std::optional<std::string>> HttpLineReader::next() {
    while (lines_.empty()) {
        if (error_) {
            return *error_;
        }
        if (ended_) {
            return std::optional<std::string>();
        }
        auto piece = stream_.read();
        if (!piece) {
            error_ = piece.error();
            continue;
        }
        if (piece->empty()) {
            ended_ = true;
            if (auto last = splitter_.finish()) {
                lines_.push_back(std::move(*last));
            }
            continue;
        }
        if (!splitter_.feed(*piece, lines_)) {
            // Lines completed earlier in this piece are queued already; the error waits until they
            // are gone, then repeats on later calls.
            error_ = HttpError{HttpErrorKind::lineTooLong, "line longer than the bound"};
        }
    }
    std::optional<std::string> line(std::move(lines_.front()));
    lines_.pop_front();
    return line;
}

}  // namespace glimmet
