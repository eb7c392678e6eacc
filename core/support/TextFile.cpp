/*
 * Reads a file into a string by streaming its buffer, in binary mode so that no line ending is
 * converted.
 */
#include "core/support/TextFile.h"

#include <fstream>
#include <sstream>

namespace glimmet::TextFile {

std::optional<std::string> read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::ostringstream contents;
    contents << in.rdbuf();
    return contents.str();
}

}  // namespace glimmet::TextFile
