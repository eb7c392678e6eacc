/*
 * Builds the drawer once, in its constructor, from the model, the config and the service flags as
 * they are at that moment. An access value worked out first decides which banner stands above the
 * list row and which status line stands below it, while the list row itself is built in each case.
 * User actions go back to the model through closures that hold it by reference, so the model has
 * to outlive the drawer. Nothing here updates the widgets afterwards, so a changed state needs a
 * new drawer.
 */
#include "app/pages/RemindersDrawer.h"

#include "app/models/RemindersDrawerModel.h"
#include "app/pages/DrawerMenuPicker.h"
#include "app/pages/DrawerRows.h"
#include "app/pages/ReorderIconButton.h"
#include "app/ui/GlimmetButton.h"
#include "app/ui/GlimmetStatusDot.h"
#include "app/ui/SurfaceWidgets.h"

namespace glimmet {
namespace {

// Both texts are decoded as UTF-8, which the Chinese literals need.
QString remindersText(bool zh, const char* chinese, const char* english) {
    return QString::fromUtf8(zh ? chinese : english);
}

// The banner above the list row, in the warning tint.
SurfacePlate& addBanner(QBoxLayout& column, const GlimmetTheme& theme, const QString& title,
                        const QString& description) {
    // Fill and border are the same warning colour at different strengths. The fill is a little
    // stronger on a dark theme, 14 percent against 9.
    QColor fill = theme.warning();
    fill.setAlphaF(theme.isDark() ? 0.14 : 0.09);
    QColor border = theme.warning();
    border.setAlphaF(0.35);
    auto* banner = addTo<SurfacePlate>(column, fill, border, 9);
    banner->layout().setContentsMargins(11, 11, 11, 11);
    banner->layout().setSpacing(12);
    auto* symbol = addTo<SurfaceSymbol>(banner->layout(), "checklist.unchecked", 15, SymbolWeight::semibold,
                                        theme.warning());
    // Pinned to the top so the symbol stays beside the title when the description wraps over
    // several lines.
    banner->layout().setAlignment(symbol, Qt::AlignTop);
    QBoxLayout* texts = addColumn(banner->layout(), 2);
    addTo<SurfaceLabel>(*texts, title, 12.5, QFont::DemiBold, theme.inkStrong());
    addTo<SurfaceLabel>(*texts, description, 11, QFont::Normal, theme.muted(), false, true);
    // The texts take the spare width. A button the caller adds to the returned plate afterwards
    // lands to their right and keeps its own width.
    banner->layout().setStretchFactor(texts, 1);
    return *banner;
}

}  // namespace

RemindersDrawer::RemindersDrawer(ActionDrawersModel& model, const AppConfig& config,
                                 const GlimmetTheme& theme, bool serviceAvailable, bool authorized,
                                 bool serviceChecking, bool serviceHasLists) {
    setObjectName(QStringLiteral("drawer.reminders"));
    const bool zh = model.isChineseUI();
    // A list load running in the model counts as checking, just like the caller's flag.
    const auto access = RemindersDrawerModel::access(
        serviceAvailable, authorized, serviceChecking || model.isLoadingReminderLists(), serviceHasLists);
    QBoxLayout& column = DrawerRows::column(*this);

    // At most one banner is shown. The checking and granted states match none of these branches
    // and get their line under the list row instead.
    if (access == RemindersDrawerModel::Access::unavailable) {
        addBanner(column, theme, DrawerRows::text(RemindersDrawerModel::unavailableTitle(zh)),
                  DrawerRows::text(RemindersDrawerModel::unavailableDescription(zh)))
            .setObjectName(QStringLiteral("remindersUnavailable"));
    } else if (access == RemindersDrawerModel::Access::noLists) {
        addBanner(column, theme, DrawerRows::text(RemindersDrawerModel::noListsTitle(zh)),
                  DrawerRows::text(RemindersDrawerModel::noListsDescription(zh)))
            .setObjectName(QStringLiteral("remindersNoLists"));
    } else if (access == RemindersDrawerModel::Access::notAuthorized) {
        SurfacePlate& banner = addBanner(
            column, theme, remindersText(zh, "尚未授权「提醒事项」访问权限", "Reminders Access Not Granted"),
            remindersText(zh, "授权后可读取你的全部提醒清单，并将选中文本原生写入待办。",
                          "Grant access to list your Reminder lists and save selections natively."));
        banner.setObjectName(QStringLiteral("remindersBanner"));
        auto* authorize =
            addTo<GlimmetButton>(banner.layout(), remindersText(zh, "授权提醒事项", "Authorize Reminders"),
                                 GlimmetButtonStyle::primary, true);
        authorize->setObjectName(QStringLiteral("authorizeReminders"));
        // Disabled while a request is pending, so a second click cannot start another. The state
        // is read once, here.
        authorize->setEnabled(!model.isRequestingRemindersAuth());
        connect(authorize, &QAbstractButton::clicked, this, [&model] { model.authorizeReminders(); });
    }

    QBoxLayout* listRow = DrawerRows::settingRow(
        column, theme, remindersText(zh, "默认提醒清单", "Default Reminder List"),
        remindersText(zh, "多行选区会自动将首行设为标题，其余内容存入备注。",
                      "Multi-line selections use the first line as title and remaining lines as notes."));
    QBoxLayout* controls = addRow(*listRow, 6);
    std::vector<DrawerMenuPicker::Entry> entries;
    // Each entry pairs a title for display with a tag. The chosen tag is what goes to
    // setReminderList, so the translated titles never reach the config from here.
    for (const auto& entry : RemindersDrawerModel::pickerEntries(model.availableReminderLists(),
                                                                 config.reminders.defaultListName, zh)) {
        entries.push_back({DrawerRows::text(entry.title), entry.tag});
    }
    addTo<DrawerMenuPicker>(*controls, theme, std::move(entries),
                            RemindersDrawerModel::selectedListName(config.reminders.defaultListName), 160,
                            220, [&model](const std::string& tag) { model.setReminderList(tag); })
        ->setObjectName(QStringLiteral("reminderListPicker"));
    // The false leaves the button enabled whatever the access state, so the lists can be asked for
    // again even under a banner.
    auto* refresh = addTo<ReorderIconButton>(*controls, "arrow.clockwise",
                                             remindersText(zh, "刷新提醒清单", "Refresh Reminder Lists"),
                                             false, [&model] { model.refreshReminderLists(); });
    refresh->setObjectName(QStringLiteral("refreshReminderLists"));

    // Checking and granted exclude each other, so at most one status line follows. In the other
    // states the banner has already told the story and the drawer ends with the list row.
    if (access == RemindersDrawerModel::Access::checking) {
        QBoxLayout* status = addRow(column, 6);
        addTo<GlimmetStatusDot>(*status, theme.subtle(), 6);
        addTo<SurfaceLabel>(*status, DrawerRows::text(RemindersDrawerModel::checkingText(zh)), 11,
                            QFont::Normal, theme.muted())
            ->setObjectName(QStringLiteral("remindersChecking"));
        status->addStretch(1);
    }
    // The count comes from the lists the model holds now, not from the serviceHasLists flag.
    if (access == RemindersDrawerModel::Access::granted) {
        QBoxLayout* status = addRow(column, 6);
        addTo<GlimmetStatusDot>(*status, theme.success(), 6);
        addTo<SurfaceLabel>(
            *status,
            DrawerRows::text(RemindersDrawerModel::statusText(model.availableReminderLists().size(), zh)), 11,
            QFont::Normal, theme.muted())
            ->setObjectName(QStringLiteral("remindersStatus"));
        // The stretch takes the spare width and keeps the dot and its text together at the left.
        status->addStretch(1);
    }
}

}  // namespace glimmet
