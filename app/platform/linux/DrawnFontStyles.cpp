#include "app/platform/linux/DrawnFontStyles.h"

#include <array>

#include "core/support/MarkupEscape.h"

namespace glimmet {

namespace {

// fontconfig's widths other than normal (100), and its weights the windows never ask for: thin,
// extra light, light, demilight, extra bold, extra black. Book (75) stays: some families name
// their regular face so.
constexpr std::array otherWidths{50, 63, 75, 87, 113, 125, 150, 200};
constexpr std::array otherWeights{0, 40, 50, 55, 205, 215};

// A static face (a variable font's own face has the whole range and stays) whose `element` is
// `value`.
std::string staticFace(const char* element, int value) {
    return std::string("<pattern><patelt name=\"variable\"><bool>false</bool></patelt><patelt name=\"") +
           element + "\"><int>" + std::to_string(value) + "</int></patelt></pattern>";
}

}  // namespace

std::string DrawnFontStyles::rules(const std::vector<std::string>& keptFamilies) {
    std::string accepted;
    for (const std::string& family : keptFamilies) {
        if (!family.empty()) {
            accepted += "<pattern><patelt name=\"family\"><string>";
            appendMarkupEscaped(accepted, family);
            accepted += "</string></patelt></pattern>";
        }
    }
    std::string rejected;
    for (const int width : otherWidths) {
        rejected += staticFace("width", width);
    }
    for (const int weight : otherWeights) {
        rejected += staticFace("weight", weight);
    }
    // An accepted face stays whatever the rejections say.
    return "<?xml version=\"1.0\"?><fontconfig><selectfont>" +
           (accepted.empty() ? std::string() : "<acceptfont>" + accepted + "</acceptfont>") + "<rejectfont>" +
           rejected + "</rejectfont></selectfont></fontconfig>";
}

DrawnFontStyles::Config DrawnFontStyles::configuration(const std::vector<std::string>& keptFamilies,
                                                       const std::string& baseFile) {
    Config config(baseFile.empty() ? FcInitLoadConfig() : FcConfigCreate());
    if (!config) {
        return nullptr;
    }
    if (!baseFile.empty() &&
        !FcConfigParseAndLoad(config.get(), reinterpret_cast<const FcChar8*>(baseFile.c_str()), FcTrue)) {
        return nullptr;
    }
    const std::string text = rules(keptFamilies);
    if (!FcConfigParseAndLoadFromMemory(config.get(), reinterpret_cast<const FcChar8*>(text.c_str()),
                                        FcTrue) ||
        !FcConfigBuildFonts(config.get())) {
        return nullptr;
    }
    return config;
}

bool DrawnFontStyles::useForProcess(const std::vector<std::string>& keptFamilies) {
    const Config config = configuration(keptFamilies);
    // The process holds its own reference from here; ours goes with `config`.
    return config && FcConfigSetCurrent(config.get());
}

}  // namespace glimmet
