/*
 * Adds the backup card to the settings column: a note on where preferences and API keys are kept,
 * then buttons for export, import and reset. The work itself is done by the SettingsPage methods
 * that the buttons call. The note is chosen once, from the keyring's state at the time the section
 * is built.
 */
#include "app/pages/SettingsPage.h"
#include "app/pages/SettingsSections.h"
#include "app/ui/GlimmetButton.h"

namespace glimmet {

void addBackupSection(SettingsSectionContext& c) {
    QBoxLayout& column = addSettingsCard(c, 12, "settings.backup");
    const SurfaceTexts& t = c.texts;
    addSettingsSectionHeader(c, column, "externaldrive.fill", t.pair("配置备份与重置", "Backup & Reset"));
    // Names the store the keys really are in: the keyring, or the private file when none answered.
    auto* note = addTo<SurfaceLabel>(
        column,
        QString::fromStdString(
            c.surface.keyringUsable()
                ? t.pair("所有偏好以纯 JSON 文件保存在本机 ~/.config/Glimmet "
                         "目录；导出的配置不包含系统钥匙环中加密存储的 API 密钥。",
                         "All preferences are stored locally as JSON in ~/.config/Glimmet. Exported files "
                         "never include API keys stored in the system keyring.")
                : t.pair("所有偏好以纯 JSON 文件保存在本机 ~/.config/Glimmet "
                         "目录；导出的配置不包含存于仅本用户可读的私有文件中的 API 密钥。",
                         "All preferences are stored locally as JSON in ~/.config/Glimmet. Exported files "
                         "never include API keys kept in the private file only you can read.")),
        12, QFont::Normal, c.theme.muted(), false, true);
    note->setObjectName(QStringLiteral("settings.backupNote"));
    QBoxLayout* buttons = addRow(column, 10);
    buttons->setContentsMargins(0, 2, 0, 0);
    SettingsPage* page = &c.page;
    // This helper captures by reference because it runs only within this function. The click
    // handler outlives it and therefore copies the page pointer and the method pointer. Using the
    // page as the connection's context drops the handler when the page is destroyed.
    auto add = [&](const std::string& title, const char* name, void (SettingsPage::*action)()) {
        auto* button =
            addTo<GlimmetButton>(*buttons, QString::fromStdString(title), GlimmetButtonStyle::quiet);
        button->setObjectName(QString::fromLatin1(name));
        QObject::connect(button, &QAbstractButton::clicked, page, [page, action] { (page->*action)(); });
        return button;
    };
    add(t.pair("导出配置 JSON", "Export Config JSON"), "settings.export", &SettingsPage::exportConfig);
    add(t.pair("导入配置 JSON", "Import Config JSON"), "settings.import", &SettingsPage::importConfig);
    // The helper returns its button so that this one alone can be marked destructive.
    add(t.pair("恢复默认配置", "Reset to Defaults"), "settings.reset", &SettingsPage::requestReset)
        ->setDestructive(true);
    // Takes up the remaining width, keeping the buttons together at the leading edge.
    buttons->addStretch(1);
}

}  // namespace glimmet
