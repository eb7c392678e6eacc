#include "core/config/AppRuleConfig.h"

#include "core/model/ProgramIdentities.h"
#include "core/support/JsonFields.h"

namespace glimmet {

// The identities Linux windows report (lower-cased application, desktop-file or window-class ids,
// an application id as its program spells it): the remote desktops and virtual machines of
// ProgramIdentities, then design tools. A list already stored is kept as it is.
std::vector<std::string> AppRuleConfig::defaultExcludedBundleIDs() {
    std::vector<std::string> identities;
    for (const ProgramIdentities::Family* viewer : ProgramIdentities::remoteViewersWithIdentity()) {
        identities.emplace_back(viewer->spelled.empty() ? viewer->identity : viewer->spelled);
    }
    for (const std::string_view tool :
         {"org.gimp.GIMP", "org.kde.krita", "org.inkscape.Inkscape", "org.blender.Blender"}) {
        identities.emplace_back(tool);
    }
    return identities;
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
