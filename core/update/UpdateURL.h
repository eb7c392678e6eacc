#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace glimmet {

// An absolute address split by the rules of libcurl's parser (TransferAddress), so the checks look
// at exactly the address the transfer will fetch. Unknown schemes are allowed (the checks refuse
// them by name).
struct UpdateURL {
    std::string absoluteString;  // the normalised text; reads back to the same parts
    std::string scheme;          // lower case
    std::optional<std::string> user;
    std::optional<std::string> password;
    std::optional<std::string> host;  // as written; an IPv6 literal keeps its brackets
    std::string path;                 // "/" at least for hierarchical addresses; no query or fragment

    // Absent when the text is not an absolute address ("scheme://...").
    static std::optional<UpdateURL> parse(std::string_view text);

    // The text after the last "/" of the path, percent escapes decoded (so "a%20b.zip" is
    // "a b.zip"); empty for a path that ends in "/". A decoded "/" or NUL stays in the text.
    std::string lastPathComponent() const;

    // The text after the last "." of the last path component, or empty.
    std::string pathExtension() const;

    bool operator==(const UpdateURL& other) const { return absoluteString == other.absoluteString; }
};

}  // namespace glimmet
