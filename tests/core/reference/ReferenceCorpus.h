#pragma once

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

// The selections of corpus.json and the fixed fake file system the reference outputs assume.
namespace glimmet::reference {

inline const std::filesystem::path kReferenceDir{GLIMMET_REFERENCE_DIR};
inline constexpr std::string_view kHome = "/home/test";

struct Selection {
    std::string name;
    std::string text;
};

inline std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

inline std::string fromHex(const std::string& hex) {
    std::string out;
    std::istringstream in(hex);
    std::string pair;
    while (in >> pair) {
        out.push_back(static_cast<char>(std::stoi(pair, nullptr, 16)));
    }
    return out;
}

// Entries give "text" (repeated "repeat" times) or "hex", space-separated bytes for ill-formed UTF-8.
inline std::vector<Selection> loadCorpus() {
    const nlohmann::json corpus = nlohmann::json::parse(readFile(kReferenceDir / "corpus.json"));
    std::vector<Selection> selections;
    for (const nlohmann::json& entry : corpus) {
        std::string text = entry.contains("hex") ? fromHex(entry.at("hex").get<std::string>())
                                                 : entry.at("text").get<std::string>();
        if (entry.contains("repeat")) {
            std::string repeated;
            for (int i = 0; i < entry.at("repeat").get<int>(); ++i) {
                repeated += text;
            }
            text = std::move(repeated);
        }
        selections.push_back({entry.at("name").get<std::string>(), std::move(text)});
    }
    return selections;
}

inline std::filesystem::path expectedPath(const Selection& selection) {
    return kReferenceDir / "expected" / (selection.name + ".json");
}

// The only files of the fake file system (the home directory is kHome).
inline bool fakeFileExists(const std::string& path) {
    static const std::set<std::string> kFiles{"/etc/hosts", "/tmp/build.log", "/home/test/notes.txt",
                                              "/home/test/My Documents/report.pdf"};
    return kFiles.contains(path);
}

}  // namespace glimmet::reference
