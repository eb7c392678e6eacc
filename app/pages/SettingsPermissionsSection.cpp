/*
 * Draws a card with one row each for accessibility, reminders and automation, whose badges say
 * what works in this desktop session. The first two rows read the surface at drawing time and keep
 * nothing, so a new state shows when the section is drawn again. The header's button asks the
 * surface for a fresh check, and the accessibility row offers a request button where a grant could
 * help. The automation row is fixed text.
 */
#include "app/pages/SettingsPage.h"
#include "app/pages/SettingsSections.h"
#include "app/ui/GlimmetBadge.h"
#include "app/ui/GlimmetButton.h"

namespace glimmet {
namespace {

// notFound leaves the switch for the final return, so a value outside the enumerators would also
// read as no service.
std::string remindersBadgeText(RemindersServiceState state, const SurfaceTexts& t) {
    switch (state) {
        case RemindersServiceState::checking:
            return t.pair("检查中", "Checking");
        case RemindersServiceState::available:
            return t.pair("任务列表可用", "Task Lists Available");
        case RemindersServiceState::noLists:
            return t.pair("没有任务列表", "No Task List");
        case RemindersServiceState::notFound:
            break;
    }
    return t.pair("未安装任务列表服务", "No Task List Service");
}

}  // namespace

void addPermissionsSection(SettingsSectionContext& c) {
    QBoxLayout& column = addSettingsCard(c, 0, "settings.permissions");
    const SurfaceTexts& t = c.texts;
    ControlSurface* surface = &c.surface;

    // Held in a unique_ptr while it is named and connected, then handed to the header, which
    // places it.
    auto recheck = std::make_unique<GlimmetButton>(QString::fromStdString(t.pair("重新检测", "Re-check")),
                                                   GlimmetButtonStyle::quiet, true);
    recheck->setObjectName(QStringLiteral("settings.recheckPermissions"));
    QObject::connect(recheck.get(), &QAbstractButton::clicked, recheck.get(), [surface] {
        // Said once the system has answered; the surface outlives the page.
        surface->refreshPermissions([surface] {
            // The texts are made when the answer arrives, so the notice follows the language of
            // that moment. The section's own texts are gone by then and must not be captured.
            const SurfaceTexts now(surface->config().language, surface->config().language);
            surface->showNotice(now.pair("已刷新系统权限状态", "Refreshed system permission status"));
        });
    });
    addSettingsSectionHeader(c, column, "checkmark.shield.fill", t.pair("系统权限状态", "System Permissions"),
                             recheck.release());

    // Two flags give three cases. Trusted: enabled badge, no button. Not trusted and blocked: the
    // badge asks for X11, the text explains why, no button. Not trusted and not blocked: "Not
    // Granted" with the request button. Because `blocked` includes !trusted, granted access wins
    // even if the session is reported as blocking.
    const bool trusted = c.surface.accessibilityTrusted();
    // A Wayland session keeps every program from reading others: no grant to request there.
    const bool blocked = !trusted && c.surface.accessibilityBlockedBySession();
    QBoxLayout& accessibility = addSettingRow(
        c, column, t.pair("辅助功能权限（AT-SPI）", "Accessibility Permission (AT-SPI)"),
        blocked ? t.pair("当前是 Wayland 会话：它不让任何程序读取其他程序的选区，授权也无济于事。请在登录界面"
                         "选择 X11（Xorg）会话。",
                         "This is a Wayland session: it lets no program read other programs' selections, and "
                         "no grant changes that. Choose an X11 (Xorg) session at the login screen.")
                : t.pair("用于通过 AT-SPI 无污染读取选区文本与精准定位悬浮胶囊",
                         "Required for zero-pollution AT-SPI selection reading and accurate capsule "
                         "positioning"));
    accessibility.setSpacing(8);
    // The texts are tested in this order, trusted before blocked; the flag after them is set in
    // both cases without access.
    addTo<GlimmetBadge>(accessibility,
                        QString::fromStdString(trusted   ? t.pair("AT-SPI 已启用", "AT-SPI Enabled")
                                               : blocked ? t.pair("需 X11 会话", "Needs X11")
                                                         : t.pair("未授权", "Not Granted")),
                        !trusted, true)
        ->setObjectName(QStringLiteral("settings.accessibilityBadge"));
    // Once access is on there is nothing left to request.
    if (!blocked && !trusted) {
        auto* request =
            addTo<GlimmetButton>(accessibility, QString::fromStdString(t.pair("请求授权", "Request")),
                                 GlimmetButtonStyle::primary, true);
        request->setObjectName(QStringLiteral("settings.requestAccessibility"));
        // The click only passes the request on; the badge is not changed here and follows at a
        // later drawing.
        QObject::connect(request, &QAbstractButton::clicked, request,
                         [surface] { surface->requestAccessibilityPrompt(); });
    }
    addSettingsDivider(c, column);

    // Reminders go into the desktop's task lists, which ask for no grant: the row says whether
    // their service answers and offers nothing that cannot succeed.
    QBoxLayout& reminders = addSettingRow(
        c, column, t.pair("提醒事项权限", "Reminders Permission"),
        t.pair("提醒事项写入桌面的任务列表（Evolution Data Server），无需单独授权。",
               "Reminders go into the desktop's task lists (Evolution Data Server), which need no separate "
               "permission."));
    // Read once, so the badge's text and its flag describe the same state even if the service
    // answers in between.
    const RemindersServiceState tasks = c.surface.remindersServiceState();
    // Only `available` clears the flag. Checking, no lists and no service all set it, so a service
    // that answers but has no list is not shown like a working one.
    addTo<GlimmetBadge>(reminders, QString::fromStdString(remindersBadgeText(tasks, t)),
                        tasks != RemindersServiceState::available, true)
        ->setObjectName(QStringLiteral("settings.remindersBadge"));
    addSettingsDivider(c, column);

    QBoxLayout& automation = addSettingRow(
        c, column, t.pair("自动化权限", "Automation Permission"),
        t.pair(
            "Linux 不需要自动化授权：向终端发送命令与读取浏览器域名无需额外权限。",
            "Linux needs no Automation grant: sending commands to terminals and reading browser domains work "
            "without one."));
    // Depends on no state, so this badge stays the same at each drawing apart from its language.
    addTo<GlimmetBadge>(automation, QString::fromStdString(t.pair("Linux 上不适用", "Not on Linux")), true,
                        false)
        ->setObjectName(QStringLiteral("settings.automationBadge"));
}

}  // namespace glimmet
