#include "core/config/AppRuleConfig.h"

#include "core/support/JsonFields.h"

namespace glimmet {

// The identities Linux windows report (lower-cased application, desktop-file or window-class ids):
// remote desktops and virtual machines, then design tools. A list already stored is kept as it is.
std::vector<std::string> AppRuleConfig::defaultExcludedBundleIDs() {
    return {
        "org.remmina.Remmina",
        "xtigervncviewer",
        "org.virt-manager.virt-viewer",
        "org.virt-manager.virt-manager",
        "org.gnome.Boxes",
        "virtualbox",
        "com.anydesk.Anydesk",
        "com.teamviewer.TeamViewer",
        "org.gimp.GIMP",
        "org.kde.krita",
        "org.inkscape.Inkscape",
        "org.blender.Blender",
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
