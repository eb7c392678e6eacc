/*
 * Reads bundle.json at a bundle's root for the executable name and versions, and works back from a
 * running executable's path to the bundle around it. The expected shape is root/bin/name beside
 * root/bundle.json. Each query reads the descriptor afresh, and a missing or unusable one gives an
 * empty result instead of an exception from the parser.
 */
#include "app/update/UpdateBundleLocation.h"

#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>

namespace glimmet {
namespace {

constexpr std::streamsize kMaxDescriptorBytes = 1 << 20;

std::optional<nlohmann::json> readDescriptor(const std::filesystem::path& bundle) {
    std::ifstream stream(bundle / "bundle.json", std::ios::binary);
    if (!stream) {
        return std::nullopt;
    }
    // Room for one byte past the limit tells a file of exactly 1,048,576 bytes, which is accepted,
    // from a longer one. A shorter file ends the read early without setting bad().
    std::string bytes(static_cast<std::size_t>(kMaxDescriptorBytes) + 1, '\0');
    stream.read(bytes.data(), kMaxDescriptorBytes + 1);
    if (stream.bad() || stream.gcount() > kMaxDescriptorBytes) {
        return std::nullopt;
    }
    bytes.resize(static_cast<std::size_t>(stream.gcount()));
    // With exceptions off, malformed JSON comes back as a discarded value.
    auto document = nlohmann::json::parse(bytes, nullptr, false);
    if (document.is_discarded() || !document.is_object()) {
        return std::nullopt;
    }
    return document;
}

// Accepts a string or an integer, so 42 becomes "42"; a fraction, boolean or null counts as
// absent.
std::optional<std::string> textField(const nlohmann::json& document, const char* key) {
    const auto it = document.find(key);
    if (it == document.end()) {
        return std::nullopt;
    }
    if (it->is_string()) {
        return it->get<std::string>();
    }
    if (it->is_number_integer()) {
        return std::to_string(it->get<std::int64_t>());
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> UpdateBundleLocation::executableNameOf(const std::filesystem::path& bundle) {
    const auto document = readDescriptor(bundle);
    if (!document) {
        return std::nullopt;
    }
    const auto entry = document->find("CFBundleExecutable");
    auto name = entry != document->end() && entry->is_string() ? std::optional(entry->get<std::string>())
                                                               : std::nullopt;
    // The name must be a single path component, so it cannot point outside the folder it is joined
    // to.
    if (!name || name->empty() || *name == "." || *name == ".." || name->find('/') != std::string::npos ||
        name->find('\0') != std::string::npos) {
        return std::nullopt;
    }
    return name;
}

UpdateBundleLocation::StatedVersion UpdateBundleLocation::statedVersionOf(
    const std::filesystem::path& bundle) {
    const auto document = readDescriptor(bundle);
    if (!document) {
        return {};
    }
    return {textField(*document, "CFBundleShortVersionString"), textField(*document, "CFBundleVersion")};
}

std::optional<UpdateBundleLocation> UpdateBundleLocation::ofExecutable(
    const std::filesystem::path& executable) {
    if (executable.empty() || !executable.is_absolute()) {
        return std::nullopt;
    }
    const auto bin = executable.parent_path();
    if (bin.filename() != "bin") {
        return std::nullopt;
    }
    const auto root = bin.parent_path();
    // Turns down /bin/tool, whose root would be the whole file system.
    if (root == root.root_path()) {
        return std::nullopt;
    }
    const auto name = executableNameOf(root);
    // For /opt/app/bin/tool, the descriptor in /opt/app must name "tool".
    if (!name || *name != executable.filename().string()) {
        return std::nullopt;
    }
    return UpdateBundleLocation{root, *name};
}

}  // namespace glimmet
