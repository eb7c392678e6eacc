#include "core/config/AppRuleConfig.h"

#include "core/support/JsonFields.h"

namespace glimmet {

std::vector<std::string> AppRuleConfig::defaultExcludedBundleIDs() {
    return {
        "com.figma.Desktop",
        "com.parallels.desktop.console",
        "com.vmware.fusion",
        "com.utmapp.UTM",
        "org.virtualbox.app.VirtualBoxVM",
        "com.microsoft.rdc.macos",
        "com.apple.ScreenSharing",
        "com.teamviewer.TeamViewer",
        "com.philandro.anydesk",
        "tv.parsec.www",
        "com.p5sys.jump.mac.viewer",
        "com.apple.iphonesimulator",
        "com.adobe.Photoshop",
        "com.adobe.illustrator",
        "com.pixelmatorteam.pixelmator.x",
        "com.bohemiancoding.sketch3",
        "org.blenderfoundation.blender",
    };
}

std::vector<std::string> AppRuleConfig::defaultExcludedBrowserDomains() {
    return {"figma.com", "excalidraw.com"};
}

bool decodeJson(const nlohmann::json& j, AppRuleConfig& out) {
    AppRuleConfig value;
    json::ObjectReader reader(j);
    reader.required("mode", value.mode)
        .required("excludedBundleIDs", value.excludedBundleIDs)
        .required("includedBundleIDs", value.includedBundleIDs)
        .required("excludedBrowserDomains", value.excludedBrowserDomains)
        .required("enableBrowserDomainRules", value.enableBrowserDomainRules);
    if (!reader.ok()) {
        return false;
    }
    out = std::move(value);
    return true;
}

nlohmann::json encodeJson(const AppRuleConfig& value) {
    return json::ObjectWriter()
        .set("mode", value.mode)
        .set("excludedBundleIDs", value.excludedBundleIDs)
        .set("includedBundleIDs", value.includedBundleIDs)
        .set("excludedBrowserDomains", value.excludedBrowserDomains)
        .set("enableBrowserDomainRules", value.enableBrowserDomainRules)
        .take();
}

}  // namespace glimmet
