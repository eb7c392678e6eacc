/*
 * Shows one row for each target that passes the model's filter. The owner hands in a signature of
 * what the rows depend on; a new one schedules a rebuild, and the build then reads targets and
 * active id afresh from the model. Rows keep no state of their own: their buttons and switches
 * call the model with a target id, and the result comes back as another signature.
 */
#include "app/pages/AskAITargetList.h"

#include <QLabel>
#include <QVBoxLayout>

#include "app/models/DesktopApplications.h"
#include "app/pages/AskAITargetsStyle.h"
#include "app/pages/DeleteIconButton.h"
#include "app/pages/ElidedLabel.h"
#include "app/ui/ApplicationIconPixmap.h"
#include "app/ui/GlimmetAppearance.h"
#include "app/ui/GlimmetBadge.h"
#include "app/ui/GlimmetButton.h"
#include "app/ui/GlimmetFonts.h"
#include "app/ui/GlimmetMonoTag.h"
#include "app/ui/GlimmetStatusDot.h"
#include "app/ui/GlimmetSwitch.h"

namespace glimmet {

AskAITargetList::AskAITargetList(AskAITargetsModel& model, QWidget* parent)
    : RebuildingView(parent), model_(model) {}

// The signature is only compared, never parsed, so the caller is responsible for putting into it
// what a row displays. An equal one leaves the present widgets in place.
void AskAITargetList::follow(const std::string& signature) {
    if (signature != signature_) {
        signature_ = signature;
        // The buttons that change the model sit inside the rows, so an immediate rebuild could
        // replace a button while its own click is still being handled.
        scheduleRebuild();
    }
}

std::unique_ptr<QWidget> AskAITargetList::build() {
    auto body = std::make_unique<QWidget>();
    // The layout is owned by the body it is constructed with, so the smart pointer gives it up at
    // once. Rows are released in the same way when the layout takes them in.
    auto& column = *std::make_unique<QVBoxLayout>(body.get()).release();
    column.setContentsMargins(0, 0, 0, 0);
    column.setSpacing(6);
    const GlimmetTheme theme = glimmetTheme(*this);
    const std::string activeID = model_.activeTargetID();
    for (const AskAITargetConfig& target : model_.filteredTargets()) {
        column.addWidget(row(target, activeID, theme).release());
    }
    return body;
}

std::unique_ptr<QWidget> AskAITargetList::row(const AskAITargetConfig& target, const std::string& activeID,
                                              const GlimmetTheme& theme) {
    const AskColors colors = askColors(theme);
    const bool active = target.id == activeID;
    const bool custom = !AskAITargetsModel::isBuiltIn(target.id);
    // At least one target has to stay enabled; this locks the switch of the last one at the end of
    // the row.
    const bool lastEnabled = model_.isLastEnabled(target);
    auto plate = std::make_unique<SurfacePlate>(
        active ? colorWithAlpha(theme.tint(), 0.55) : theme.surfaceSubtle(),
        active ? colorWithAlpha(theme.tealBright(), 0.5) : colors.separator, 8);
    plate->setObjectName(askText("ai.target." + target.id));
    plate->setProperty("active", active);
    QBoxLayout& layout = plate->layout();
    layout.setContentsMargins(11, 8, 11, 8);
    layout.setSpacing(10);
    // Being active outranks being enabled: an active target gets the bright dot even when it is
    // switched off. The other rows differ by colour and by opacity, 0.75 for enabled and 0.4 for
    // disabled.
    const QColor dot = active           ? theme.tealBright()
                       : target.enabled ? colorWithAlpha(colors.success, 0.75)
                                        : colorWithAlpha(theme.subtle(), 0.4);
    addTo<GlimmetStatusDot>(layout, dot, 6.5);
    // An installed desktop target shows its application's icon, as the desktop draws it.
    if (const std::optional<ApplicationIcon> icon = model_.targetIcon(target)) {
        const QPixmap pixmap = applicationIconPixmap(*icon);
        // An icon that gives no pixmap adds no label, so the row closes up instead of leaving an
        // empty 22-pixel gap.
        if (!pixmap.isNull()) {
            auto* iconLabel = addTo<QLabel>(layout);
            iconLabel->setObjectName(QStringLiteral("ai.targetIcon"));
            iconLabel->setFixedSize(22, 22);
            const qreal ratio = devicePixelRatioF();
            // Scales to physical pixels and then declares the ratio, so the icon stays sharp on
            // dense screens. At a ratio of 2 the pixmap is at most 44 by 44 pixels and still takes
            // up 22 by 22 in the layout.
            QPixmap scaled =
                pixmap.scaled(QSize(22, 22) * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            scaled.setDevicePixelRatio(ratio);
            iconLabel->setPixmap(scaled);
        }
    }
    QBoxLayout* texts = addColumn(layout, 3);
    QBoxLayout* titleLine = addRow(*texts, 6);
    auto* name = addTo<SurfaceLabel>(*titleLine, askText(model_.targetName(target)), 12.5, QFont::DemiBold,
                                     target.enabled ? colors.heading : theme.muted());
    name->setObjectName(QStringLiteral("ai.targetName"));
    addTo<GlimmetMonoTag>(*titleLine, askText(model_.launchModeLabel(target.launchMode)), !active);
    // Only desktop targets have an installed state to show. When the application is absent, the
    // chip's text depends on the target and is not one fixed phrase.
    if (target.launchMode == AskAILaunchMode::desktopApp) {
        const bool installed = model_.isTargetInstalled(target);
        auto* chip =
            addTo<SurfacePlate>(*titleLine, installed ? theme.tint() : colors.fieldFill,
                                installed ? colorWithAlpha(theme.tealBright(), 0.35) : colors.separator, 9);
        chip->setObjectName(QStringLiteral("ai.installChip"));
        chip->setProperty("installed", installed);
        chip->layout().setContentsMargins(7, 2, 7, 2);
        chip->layout().setSpacing(4);
        addTo<GlimmetStatusDot>(chip->layout(), installed ? colors.success : theme.subtle(), 5);
        addTo<SurfaceLabel>(
            chip->layout(),
            askText(installed ? model_.text("已安装", "Installed")
                              : DesktopApplications::missingTargetText(target, model_.isChinese())),
            10.5, QFont::DemiBold, installed ? theme.tealInk() : theme.muted());
    }
    if (active) {
        addTo<GlimmetBadge>(*titleLine, askText(model_.text("当前默认", "Active")), false, false);
    }
    if (custom) {
        addTo<GlimmetMonoTag>(*titleLine, askText(model_.text("自定义", "Custom")), true);
    }
    titleLine->addStretch(1);
    // Addresses and desktop files in the code font; a sentence (the inline target's, or that an
    // application has no Linux version) in the system font.
    const bool sentence = target.launchMode == AskAILaunchMode::inlineAPI ||
                          (DesktopApplications::hasNoLinuxBuild(target) && !model_.isTargetInstalled(target));
    // A desktop target without a Linux build that is found installed all the same is not a
    // sentence case, so its detail keeps the code font.
    const QFont detailFont = sentence ? glimmetSystemFont(11) : glimmetMonospacedFont(11);
    // Eliding in the middle keeps both ends of a long address or path readable, and the small
    // minimum width lets the text shrink before the buttons do.
    auto* detail = addTo<ElidedLabel>(*texts, askText(model_.targetDetailText(target)), detailFont,
                                      theme.subtle(), Qt::ElideMiddle);
    detail->setObjectName(QStringLiteral("ai.targetDetail"));
    detail->setMinimumWidth(60);
    layout.setStretchFactor(texts, 1);
    layout.addSpacing(8);
    // The handlers run long after this call, when the target reference may be gone, so they
    // capture a copy of the id.
    const std::string id = target.id;
    if (!active) {
        auto* setActive = addTo<GlimmetButton>(layout, askText(model_.text("设为默认", "Set Active")),
                                               GlimmetButtonStyle::quiet, true);
        setActive->setObjectName(QStringLiteral("ai.setActive"));
        connect(setActive, &QAbstractButton::clicked, this, [this, id] { model_.chooseTarget(id); });
    }
    if (custom) {
        auto* remove = addTo<DeleteIconButton>(
            layout, askText(model_.text("删除自定义 AI 目标", "Delete Custom AI Target")),
            [this, id] { model_.deleteCustomTarget(id); });
        remove->setObjectName(QStringLiteral("ai.deleteTarget"));
    }
    // The switch gets its value before the handler is connected, so building a row writes nothing
    // to the model.
    auto* enabled = addTo<GlimmetSwitch>(layout, target.enabled);
    enabled->setObjectName(QStringLiteral("ai.targetEnabled"));
    enabled->setEnabled(!lastEnabled);
    connect(enabled, &QAbstractButton::toggled, this,
            [this, id](bool on) { model_.setTargetEnabled(id, on); });
    return plate;
}

}  // namespace glimmet
