#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "core/support/BilingualText.h"

// The plaintext mirror of the API keys, used only where no keyring is usable: one JSON object of
// account to key, readable by the user alone.
namespace glimmet::CredentialsFile {

struct Contents {
    enum class State {
        missing,      // no file
        ok,           // read and decoded
        undecodable,  // read, but not an object of texts: replaced by the next write
        unreadable,   // exists but could not be read: never overwritten
    };
    State state = State::missing;
    std::map<std::string, std::string> entries;
    BilingualText detail;  // why an unreadable file could not be read
};

// Larger than any real set of keys; a bigger file is kept and reported, never read.
inline constexpr std::size_t maxFileSize = 1024 * 1024;

// The mirror's name; the same form holds the addresses the keys belong to, under another name.
inline constexpr std::string_view defaultName = ".credentials.json";

std::filesystem::path pathIn(const std::filesystem::path& folder, std::string_view name = defaultName);

// Never blocks and never reads more than `maxFileSize`: anything but a regular file of at most
// that size (a named pipe, a device, a link, a folder) is unreadable and left alone.
Contents read(const std::filesystem::path& folder, std::string_view name = defaultName);
// Writes the entries in one step (a private temporary file renamed over the old one); the
// error text, or nothing.
std::optional<BilingualText> write(const std::filesystem::path& folder,
                                   const std::map<std::string, std::string>& entries,
                                   std::string_view name = defaultName);
std::optional<BilingualText> remove(const std::filesystem::path& folder, std::string_view name = defaultName);

}  // namespace glimmet::CredentialsFile
