/*
 * Builds the capsule's appearance settings as one column: a heading, a painted preview, a row of
 * skin chips and three pill rows. The widgets keep no settings of their own. build() reads the
 * surface's config, and a choice goes through write(), which edits one field of that config and
 * touches no widget. The constructor ties stateChanged to scheduleRebuild, so a new selection
 * shows through a freshly built body, not through changes to existing widgets.
 */
#include "app/pages/CapsuleAppearanceSection.h"

#include <QGridLayout>
#include <QPainter>

#include "app/models/ActionsPageTexts.h"
#include "app/panels/ActionCapsulePreview.h"
#include "app/ui/GlimmetAppearance.h"
#include "app/ui/GlimmetModePill.h"

namespace glimmet {
namespace {

QString sectionText(const std::string& text) {
    return QString::fromStdString(text);
}

// Both texts are read as UTF-8, which the Chinese literals need; a Latin-1 conversion would garble
// them.
QString sectionPick(bool chinese, const char* zh, const char* en) {
    return QString::fromUtf8(chinese ? zh : en);
}

// The colour is mostly transparent, so it tints whatever lies beneath it. The well's outline, the
// dividers and the unselected chips share it and stay in step.
QColor separatorColor(const GlimmetTheme& theme) {
    QColor color = theme.isDark() ? QColor(200, 232, 236) : QColor(18, 55, 71);
    color.setAlphaF(0.10);
    return color;
}

// The rounded well behind the preview, a diagonal gradient outlined by the separator.
class PreviewWell final : public QWidget {
  protected:
    void paintEvent(QPaintEvent*) override {
        // The theme is read at each paint, so a repaint is enough to pick up a change between
        // light and dark.
        const GlimmetTheme theme = glimmetTheme(*this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QLinearGradient gradient(rect().topLeft(), rect().bottomRight());
        gradient.setColorAt(0, theme.isDark() ? QColor::fromRgbF(0.06f, 0.11f, 0.14f)
                                              : QColor::fromRgbF(0.89f, 0.94f, 0.93f));
        gradient.setColorAt(1, theme.isDark() ? QColor::fromRgbF(0.08f, 0.15f, 0.19f)
                                              : QColor::fromRgbF(0.94f, 0.97f, 0.97f));
        painter.setBrush(gradient);
        painter.setPen(QPen(separatorColor(theme), 1));
        // A pen of width 1 is centred on its path, so the path is moved in by half a pixel. In a
        // well 200 wide it runs from 0.5 to 199.5 and the stroke covers exactly 0 to 1 and 199 to
        // 200. Without the inset the outer half of the stroke would be clipped.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    }
};

class SectionDivider final : public QWidget {
  public:
    SectionDivider() { setFixedHeight(1); }

  protected:
    void paintEvent(QPaintEvent*) override {
        // The temporary painter lives until the end of this statement, so painting has ended
        // before the event handler returns.
        QPainter(this).fillRect(rect(), separatorColor(glimmetTheme(*this)));
    }
};

}  // namespace

CapsuleAppearanceSection::CapsuleAppearanceSection(ControlSurface& surface, QWidget* parent)
    : RebuildingView(parent), surface_(surface) {
    setObjectName(QStringLiteral("section.capsuleAppearance"));
    connect(&surface_, &ControlSurface::stateChanged, this, &CapsuleAppearanceSection::scheduleRebuild);
    // The first body is built at once, so the section has content when the constructor returns.
    // The call belongs here and not in the base constructor, where this class's build() override
    // and surface_ are not yet available.
    rebuildNow();
}

// Only the Chinese wording differs: with isChineseUI false the contrast skin falls through to the
// shared title like the other skins.
std::string CapsuleAppearanceSection::skinLabel(CapsuleSkin skin, bool isChineseUI) {
    // This section names the contrast skin its own way.
    if (skin == CapsuleSkin::autoHighContrast && isChineseUI) {
        return "自动高对比";
    }
    return ActionsPageTexts::skinTitle(skin, isChineseUI);
}

std::string CapsuleAppearanceSection::displayStyleLabel(CapsuleDisplayMode mode, bool isChineseUI) {
    return ActionsPageTexts::displayModeTitle(mode, isChineseUI);
}

std::string CapsuleAppearanceSection::sizeLabel(CapsuleSize size, bool isChineseUI) {
    return ActionsPageTexts::sizeTitle(size, isChineseUI);
}

// Every value other than above reads as below, the same split that build() uses for the preview's
// arrow.
std::string CapsuleAppearanceSection::positionLabel(CapsulePosition position, bool isChineseUI) {
    if (position == CapsulePosition::above) {
        return isChineseUI ? "选区上方" : "Above Selection";
    }
    return isChineseUI ? "选区下方" : "Below Selection";
}

// The list is a function-local static, so the returned reference stays valid for later callers.
// Its order is spelled out here and does not depend on how the enum declares its cases.
const std::vector<CapsuleDisplayMode>& CapsuleAppearanceSection::displayStyleOrder() {
    static const std::vector<CapsuleDisplayMode> order{
        CapsuleDisplayMode::iconOnly, CapsuleDisplayMode::iconAndText, CapsuleDisplayMode::textOnly};
    return order;
}

// The pointer to member lets one template serve the skin, size, style and position. Value is
// deduced from both arguments, so a field and a value of different types do not compile.
template <typename Value>
void CapsuleAppearanceSection::write(Value AppConfig::*field, Value value) {
    // Choosing what is already chosen writes nothing.
    if (surface_.config().*field == value) {
        return;
    }
    // The field and value are captured by copy, so the edit does not depend on this call's locals.
    // It assigns that one member and leaves the rest of the config as it was passed in.
    surface_.updateConfig([field, value](AppConfig& edited) { edited.*field = value; });
}

// Everything that depends on the config, including the language of the labels, is fixed while this
// runs. The click handlers capture this and call write(), which reads the config again at the time
// of the click.
std::unique_ptr<QWidget> CapsuleAppearanceSection::build() {
    const GlimmetTheme theme = glimmetTheme(*this);
    const AppConfig& config = surface_.config();
    const bool zh = ActionsPageTexts::isChineseUI(config.language);
    auto body = std::make_unique<QWidget>();
    // A layout constructed with a widget as its parent is owned by that widget, so release() gives
    // up the pointer's claim and prevents a second delete. The well's layout below follows the
    // same pattern.
    QVBoxLayout& column = *std::make_unique<QVBoxLayout>(body.get()).release();
    column.setContentsMargins(0, 0, 0, 0);
    column.setSpacing(8);

    QBoxLayout* heading = addRow(column, 7);
    heading->setContentsMargins(0, 0, 0, 6);
    addTo<SurfaceSymbol>(*heading, "capsule.fill", 13, SymbolWeight::semibold, theme.tealInk());
    addTo<SurfaceLabel>(*heading, sectionPick(zh, "悬浮胶囊外观", "Floating Capsule Appearance"), 14,
                        QFont::DemiBold, theme.inkStrong())
        ->setObjectName(QStringLiteral("sectionTitle"));
    heading->addStretch(1);

    auto* well = addTo<PreviewWell>(column);
    QVBoxLayout& wellColumn = *std::make_unique<QVBoxLayout>(well).release();
    wellColumn.setContentsMargins(0, 10, 0, 10);
    // The arrow points from the capsule to the selection, so it is the reverse of the position: a
    // capsule placed above gets an arrow pointing down.
    auto preview = std::make_unique<ActionCapsulePreview>(
        surface_.scheduler(), ActionCapsulePreviewModel::defaultSamplePlan(zh), config.capsuleSkin,
        config.capsuleSize, config.capsuleDisplayMode,
        config.capsulePosition == CapsulePosition::above ? CapsuleArrowDirection::down
                                                         : CapsuleArrowDirection::up);
    preview->setObjectName(QStringLiteral("appearancePreview"));
    preview->setDarkAppearance(theme.isDark());
    wellColumn.addWidget(preview.release(), 0, Qt::AlignCenter);

    QBoxLayout* skins = addColumn(column, 8);
    addTo<SurfaceLabel>(*skins, sectionPick(zh, "胶囊皮肤", "Capsule Skin"), 13, QFont::Medium,
                        theme.isDark() ? QColor(Qt::white) : QColor(18, 55, 71));
    auto grid = std::make_unique<QGridLayout>();
    grid->setSpacing(8);
    int column5 = 0;
    // The chips share row 0 of the grid, and column5 advances by one per skin: the first goes to
    // column 0, the second to column 1, and so on.
    for (const CapsuleSkin skin : allCases<CapsuleSkin>()) {
        // This is copied into the look callback, so a chip's colours stay fixed for its lifetime.
        // Another skin becomes highlighted only when the chips are built again.
        const bool selected = config.capsuleSkin == skin;
        auto chip = std::make_unique<SurfaceRowButton>(
            10,
            [selected, theme](bool) {
                QColor idle = theme.surfaceSubtle();
                idle.setAlphaF(theme.isDark() ? 0.8 : 0.65);
                return SurfaceRowButton::Look{selected ? theme.tint() : idle,
                                              selected ? theme.tealBright() : separatorColor(theme)};
            },
            [this, skin] { write(&AppConfig::capsuleSkin, skin); });
        // The name uses the raw value and not the label, so it stays the same in both languages.
        chip->setObjectName(QStringLiteral("skinChip.%1").arg(QString::fromLatin1(rawValue(skin))));
        chip->layout().setDirection(QBoxLayout::TopToBottom);
        chip->layout().setContentsMargins(8, 10, 8, 10);
        chip->layout().setSpacing(8);
        auto* label = addTo<SurfaceLabel>(chip->layout(), sectionText(skinLabel(skin, zh)), 11.5,
                                          selected ? QFont::DemiBold : QFont::Medium,
                                          selected ? theme.tealInk() : theme.muted());
        label->setAlignment(Qt::AlignCenter);
        // The caption sits in a child label, so the chip itself has to be given the text as its
        // accessible name.
        chip->setAccessibleName(label->text());
        grid->addWidget(chip.release(), 0, column5++);
    }
    skins->addLayout(grid.release());

    // The lambda captures column and theme by reference and must not outlive build(). It takes
    // ownership of the control and hands it to the row, whose parent widget then owns it. The
    // divider comes first, so each row is separated from what stands above it.
    const auto addSettingRow = [&column, &theme](const QString& title, const QString& subtitle,
                                                 std::unique_ptr<QWidget> control) {
        addTo<SectionDivider>(column);
        QBoxLayout* row = addRow(column, 14);
        row->setContentsMargins(0, 10, 0, 10);
        QBoxLayout* labels = addColumn(*row, 2);
        addTo<SurfaceLabel>(*labels, title, 13, QFont::Medium, theme.inkStrong());
        addTo<SurfaceLabel>(*labels, subtitle, 11, QFont::Normal, theme.muted(), false, true);
        // The labels take the free width, so the description wraps only when it must.
        row->setStretchFactor(labels, 1);
        row->addSpacing(12);
        row->addWidget(control.release());
    };

    // Choosing the current mode again is harmless, because write() returns early when the value is
    // unchanged.
    auto styles = std::make_unique<GlimmetModePill<CapsuleDisplayMode>>(
        displayStyleOrder(), config.capsuleDisplayMode,
        [zh](const CapsuleDisplayMode& mode) { return sectionText(displayStyleLabel(mode, zh)); },
        std::function<void(const CapsuleDisplayMode&)>(
            [this](const CapsuleDisplayMode& mode) { write(&AppConfig::capsuleDisplayMode, mode); }));
    styles->setObjectName(QStringLiteral("displayStylePill"));
    addSettingRow(sectionPick(zh, "按钮展示样式", "Button Display Style"),
                  sectionPick(zh, "自由选择仅图标、图标与文字或仅文字；仅图标模式下悬停即时显示名称",
                              "Choose icon-only, icon & text, or text-only buttons; hover reveals labels "
                              "instantly in icon-only mode"),
                  std::move(styles));

    // Sizes, like the positions below, are offered in the order allCases yields them; only the
    // display styles have an order of their own.
    const std::vector<CapsuleSize> sizes(allCases<CapsuleSize>().begin(), allCases<CapsuleSize>().end());
    auto size = std::make_unique<GlimmetModePill<CapsuleSize>>(
        sizes, config.capsuleSize,
        [zh](const CapsuleSize& value) { return sectionText(sizeLabel(value, zh)); },
        std::function<void(const CapsuleSize&)>(
            [this](const CapsuleSize& value) { write(&AppConfig::capsuleSize, value); }));
    size->setObjectName(QStringLiteral("sizePill"));
    addSettingRow(sectionPick(zh, "胶囊尺寸", "Capsule Size"),
                  sectionPick(zh, "调整悬浮按钮间距与字号紧凑度",
                              "Adjust floating capsule button density and font size"),
                  std::move(size));

    const std::vector<CapsulePosition> positions(allCases<CapsulePosition>().begin(),
                                                 allCases<CapsulePosition>().end());
    auto position = std::make_unique<GlimmetModePill<CapsulePosition>>(
        positions, config.capsulePosition,
        [zh](const CapsulePosition& value) { return sectionText(positionLabel(value, zh)); },
        std::function<void(const CapsulePosition&)>(
            [this](const CapsulePosition& value) { write(&AppConfig::capsulePosition, value); }));
    position->setObjectName(QStringLiteral("positionPill"));
    addSettingRow(sectionPick(zh, "胶囊位置", "Capsule Position"),
                  sectionPick(zh, "优先显示在选区上方或下方（靠近屏幕边缘时自动翻转）",
                              "Preferred placement relative to selection (auto-flips near screen edges)"),
                  std::move(position));
    return body;
}

}  // namespace glimmet
