/*
 * Fills the first settings card with three rows: a switch for starting at login and two pills for
 * language and appearance. Each control is drawn from the surface's current state and writes a
 * choice back through the surface, keeping no state of its own. The card is drawn again when the
 * surface reports a change, so the controls are short-lived and their handlers hold the surface,
 * not the section context.
 */
#include <algorithm>
#include <cctype>

#include "app/pages/SettingsPage.h"
#include "app/pages/SettingsSections.h"
#include "app/ui/GlimmetModePill.h"
#include "app/ui/GlimmetSwitch.h"
#include "core/model/SettingsEnums.h"

namespace glimmet {
namespace {

enum class SettingsLanguageOption { zhHans, en };

// Lower-cases a copy of the code and tests its prefix: "EN-us" gives en, while "zh-Hans" and an
// empty code give zhHans.
SettingsLanguageOption selectedLanguageOption(const std::string& code) {
    std::string lower = code;
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // plain char can yield for non-ASCII bytes.
    std::ranges::transform(lower, lower.begin(),
                           [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
    return lower.starts_with("en") ? SettingsLanguageOption::en : SettingsLanguageOption::zhHans;
}

QString appearanceLabel(AppearanceScheme scheme, const SurfaceTexts& texts) {
    switch (scheme) {
        case AppearanceScheme::system:
            return QString::fromStdString(texts.pair("跟随系统", "System"));
        case AppearanceScheme::light:
            return QString::fromStdString(texts.pair("浅色", "Light"));
        case AppearanceScheme::dark:
            return QString::fromStdString(texts.pair("深色", "Dark"));
    }
    // Reached only by a value outside the three enumerators; the label is then empty.
    return {};
}

}  // namespace

void addGeneralSection(SettingsSectionContext& c) {
    QBoxLayout& column = addSettingsCard(c, 0, "settings.general");
    const SurfaceTexts& t = c.texts;
    ControlSurface* surface = &c.surface;
    addSettingsSectionHeader(c, column, "gearshape.fill", t.pair("系统与启动", "System & Startup"));

    QBoxLayout& login = addSettingRow(
        c, column, t.pair("登录时自动启动（XDG 自启动）", "Launch at Login (XDG Autostart)"),
        t.pair("在 ~/.config/autostart 写入自启动项，登录桌面后在后台静默启动",
               "Adds an entry to ~/.config/autostart so Glimmet starts quietly when you log in"));
    // The state goes in before the signal is connected, so drawing the row does not itself write
    // the autostart setting.
    auto* loginSwitch = addTo<GlimmetSwitch>(login, c.surface.launchAtLoginEnabled());
    loginSwitch->setObjectName(QStringLiteral("settings.launchAtLogin"));
    QObject::connect(loginSwitch, &QAbstractButton::toggled, loginSwitch,
                     [surface](bool on) { surface->setLaunchAtLogin(on); });
    addSettingsDivider(c, column);

    QBoxLayout& language = addSettingRow(
        c, column, t.pair("界面语言", "Language"),
        t.pair("切换主窗口、托盘与动作胶囊语言", "Language for main window, tray, and floating capsule"));
    auto* languagePill = addTo<GlimmetModePill<SettingsLanguageOption>>(
        language, std::vector{SettingsLanguageOption::zhHans, SettingsLanguageOption::en},
        selectedLanguageOption(c.surface.config().language),
        [](const SettingsLanguageOption& o) {
            return o == SettingsLanguageOption::en ? QStringLiteral("English") : QStringLiteral("简体中文");
        },
        [surface](const SettingsLanguageOption& o) {
            const std::string code = o == SettingsLanguageOption::en ? "en" : "zh-Hans";
            // The edit carries its own copy of the code, so it does not refer to this handler's
            // local string.
            surface->updateConfig([code](AppConfig& config) { config.language = code; });
        });
    languagePill->setObjectName(QStringLiteral("settings.language"));
    // "fr" shows as 简体中文; choosing it stores "zh-Hans".
    languagePill->setReportsReselection(true);
    addSettingsDivider(c, column);

    QBoxLayout& appearance = addSettingRow(
        c, column, t.pair("窗口外观", "Window Appearance"),
        t.pair("控制主窗口与托盘弹窗的浅色 / 深色主题", "Theme appearance for main window and tray popover"));
    const auto& schemes = allCases<AppearanceScheme>();
    // The label callback copies the texts: the pill keeps it after the drawing pass, whose texts
    // are gone by then. The options follow the order of allCases.
    auto* appearancePill = addTo<GlimmetModePill<AppearanceScheme>>(
        appearance, std::vector<AppearanceScheme>(schemes.begin(), schemes.end()),
        c.surface.config().appearanceScheme, [t](const AppearanceScheme& s) { return appearanceLabel(s, t); },
        [surface](const AppearanceScheme& s) {
            surface->updateConfig([s](AppConfig& config) { config.appearanceScheme = s; });
        });
    appearancePill->setObjectName(QStringLiteral("settings.appearance"));
}

}  // namespace glimmet
