/*
 * Builds the card with the two hotkey rows, a switch and three sliders, and the card around the
 * capsule appearance widget. Controls are filled from the surface's current config, and their
 * handlers send edits back through the surface, as a hotkey update or as a change passed to
 * updateConfig. Both hotkey rows get the page's two recorders in opposite order, so starting one
 * recording first stops the other. The look of a row is settled while it is built: its handlers
 * change config or recorder state and leave the row's own widgets alone.
 */
#include <QSignalBlocker>
#include <QSlider>

#include "app/models/HotkeyTakenTexts.h"
#include "app/models/TriggerSliderValues.h"
#include "app/pages/CapsuleAppearanceSection.h"
#include "app/pages/SettingsPage.h"
#include "app/pages/SettingsSections.h"
#include "app/ui/GlimmetButton.h"
#include "app/ui/GlimmetCard.h"
#include "app/ui/GlimmetMonoTag.h"
#include "app/ui/GlimmetStatusDot.h"
#include "app/ui/GlimmetSwitch.h"
#include "core/config/HotkeyKeyNames.h"

namespace glimmet {
namespace {

// Shortens the conversion from the UTF-8 std::string texts to QString.
QString triggerText(const std::string& text) {
    return QString::fromStdString(text);
}

// The two hotkey rows differ in their field, recorder, default and texts.
struct HotkeyRowSpec {
    // Prefix for the row's object names: "settings.hotkey" gives "settings.hotkey.record",
    // "settings.hotkey.label" and "settings.hotkey.restore".
    const char* name;
    // A pointer to member, so the same row code can read either hotkey out of the config.
    HotkeyConfig AppConfig::*field;
    // Compared with the stored hotkey to enable the restore button, and written back when that
    // button is clicked.
    HotkeyConfig defaultValue;
    std::string_view symbol;
    std::string title;
    std::string subtitle;
    std::string restore;
    std::string idleTooltip;
};

// Outline of a record button that is not recording: a translucent light tone on dark themes, an
// opaque one on light themes.
QColor idleOutline(const GlimmetTheme& theme) {
    if (theme.isDark()) {
        QColor color(200, 232, 236);
        color.setAlphaF(0.14F);
        return color;
    }
    return QColor(213, 228, 225);
}

// The row reads its hotkey through spec.field but picks the taken flag and the update call by
// isPalette, so the two must name the same hotkey. A mismatch would show one hotkey and overwrite
// the other. `own` is this row's recorder; `other` is the one to stop when this row starts
// recording.
void addHotkeyRow(SettingsSectionContext& c, QBoxLayout& column, const HotkeyRowSpec& spec,
                  HotkeyRecorderController& own, HotkeyRecorderController& other, bool isPalette) {
    const SurfaceTexts& t = c.texts;
    ControlSurface* surface = &c.surface;
    QBoxLayout* block = addColumn(column, 6);
    block->setContentsMargins(0, 10, 0, 10);
    QBoxLayout* line = addRow(*block, 12);
    line->setStretchFactor(addSettingLabel(c, *line, spec.title, spec.subtitle), 1);
    line->addSpacing(10);

    // Both flags are read once here and decide the colours, the button's content and the notes
    // below.
    const bool recording = own.isRecording();
    const bool taken = isPalette ? c.surface.paletteHotkeyTaken() : c.surface.hotkeyTaken();
    // A copy, because the look callback below stays with the button after this function returns
    // and must not depend on how long c.theme lives.
    const GlimmetTheme theme = c.theme;
    auto* record = addTo<SurfaceRowButton>(
        *line, 8,
        [theme, recording](bool) {
            return SurfaceRowButton::Look{recording ? theme.tint() : theme.surfaceSubtle(),
                                          recording ? theme.tealBright() : idleOutline(theme)};
        },
        nullptr);
    record->setObjectName(QString::fromLatin1(spec.name) + QStringLiteral(".record"));
    record->layout().setContentsMargins(12, 6, 12, 6);
    record->layout().setSpacing(6);
    // During a recording the prompt replaces the stored hotkey, and the tooltip explains how to
    // finish or cancel.
    if (recording) {
        addTo<GlimmetStatusDot>(record->layout(), theme.tealBright(), 6);
        addTo<SurfaceLabel>(record->layout(),
                            triggerText(t.pair("按下快捷键… (Esc 取消)", "Press shortcut… (Esc)")), 11.5,
                            QFont::DemiBold, theme.tealInk());
        record->setToolTip(triggerText(t.pair("按下新的修饰键组合，或按 Esc 取消",
                                              "Press a modifier + key combination, or Esc to cancel")));
    } else {
        addTo<SurfaceSymbol>(record->layout(), spec.symbol, 11, SymbolWeight::medium, theme.teal());
        // The label goes through HotkeyTakenTexts with the taken flag, and a taken hotkey is drawn
        // in the warning ink instead of the heading colour.
        addTo<SurfaceLabel>(
            record->layout(), triggerText(HotkeyTakenTexts::label(c.surface.config().*spec.field, taken, t)),
            12, QFont::DemiBold, taken ? theme.warningInk() : settingsHeadingColor(theme), true)
            ->setObjectName(QString::fromLatin1(spec.name) + QStringLiteral(".label"));
        record->setToolTip(triggerText(spec.idleTooltip));
    }
    // The click handlers run long after this call, so they capture pointers to the recorders and
    // the surface rather than the context. Those objects have to outlive the buttons.
    HotkeyRecorderController* ownRecorder = &own;
    HotkeyRecorderController* otherRecorder = &other;
    QObject::connect(
        record, &QAbstractButton::clicked, record, [surface, ownRecorder, otherRecorder, isPalette] {
            // Asks the recorder again at click time instead of using the flag read above, so the
            // click acts on the present state: it cancels a running recording or starts a new one.
            if (ownRecorder->isRecording()) {
                otherRecorder->stopRecording();
                ownRecorder->stopRecording();
                // Made at click time from the stored language, so the notice follows the language
                // in force then, not the one the row was built with.
                const SurfaceTexts texts(surface->config().language, surface->config().language);
                surface->showNotice(texts.pair("已取消快捷键录制", "Cancelled hotkey recording"));
                return;
            }
            beginHotkeyRecording(*surface, *ownRecorder, *otherRecorder, isPalette);
        });

    auto* restore = addTo<GlimmetButton>(*line, triggerText(spec.restore), GlimmetButtonStyle::quiet, true);
    restore->setObjectName(QString::fromLatin1(spec.name) + QStringLiteral(".restore"));
    // When the stored hotkey equals the default and nothing is recording, this is false || !true,
    // so the button is disabled. During a recording it is true even at the default, because a
    // click then also ends the recording.
    restore->setEnabled(recording || !(c.surface.config().*spec.field == spec.defaultValue));
    // Captured by value below, since spec is only a reference to the caller's local and is gone by
    // the time of a click.
    const HotkeyConfig defaultValue = spec.defaultValue;
    QObject::connect(restore, &QAbstractButton::clicked, restore,
                     [surface, ownRecorder, isPalette, defaultValue] {
                         // Only this row's recording ends, silently.
                         ownRecorder->stopRecording();
                         if (isPalette) {
                             surface->updatePaletteHotkey(defaultValue);
                         } else {
                             surface->updateHotkey(defaultValue);
                         }
                     });

    // Left out while recording, when the button shows the prompt rather than the taken hotkey this
    // note explains.
    if (taken && !recording) {
        // The record button beside it is the way to another hotkey.
        QBoxLayout* note = addRow(*block, 5);
        note->setContentsMargins(0, 2, 0, 0);
        addTo<SurfaceSymbol>(*note, "exclamationmark.triangle.fill", 11, SymbolWeight::regular,
                             theme.warning());
        auto* text = addTo<SurfaceLabel>(
            *note,
            triggerText(HotkeyTakenTexts::explanation(c.surface.config().*spec.field, isPalette, t) +
                        t.pair("点击快捷键按钮录制新的组合。", " Click the hotkey to record another.")),
            11, QFont::Normal, theme.warningInk(), false, true);
        text->setObjectName(QString::fromLatin1(spec.name) + QStringLiteral(".taken"));
        // The wrapping text gets the row's spare width, leaving the symbol at its own size.
        note->setStretchFactor(text, 1);
    }
    // Tested apart from the taken note, so a row can show this hint during a recording, or show
    // both notes with this one below.
    if (own.hintMessage() == HotkeyRecorderController::modifierRequiredHint) {
        QBoxLayout* note = addRow(*block, 5);
        note->setContentsMargins(0, 2, 0, 0);
        const QColor amber(245, 158, 11);
        addTo<SurfaceSymbol>(*note, "info.circle.fill", 11, SymbolWeight::regular, amber);
        auto* text = addTo<SurfaceLabel>(
            *note,
            triggerText(t.pair(
                "全局快捷键需至少包含 Ctrl / Alt / Shift / Super 中的一个修饰键（或使用 F1–F20 功能键）。按 "
                "Esc 取消。",
                "Include at least one modifier (Ctrl / Alt / Shift / Super) or use a function key (F1–F20). "
                "Press Esc to cancel.")),
            11, QFont::Normal, amber, false, true);
        text->setObjectName(QString::fromLatin1(spec.name) + QStringLiteral(".modifierRequired"));
        note->setStretchFactor(text, 1);
    }
}

// One pointer to member serves both directions: it reads the starting state and names the field to
// write on a toggle, so the switch cannot show one setting and edit another.
void addSwitchRow(SettingsSectionContext& c, QBoxLayout& column, const char* name, const std::string& title,
                  const std::string& subtitle, bool AppConfig::*field) {
    QBoxLayout& row = addSettingRow(c, column, title, subtitle);
    auto* toggle = addTo<GlimmetSwitch>(row, c.surface.config().*field);
    toggle->setObjectName(QString::fromLatin1(name));
    ControlSurface* surface = &c.surface;
    // Connected after the switch was made with its starting state, so building the row stores
    // nothing. The surface pointer and the field are captured by value because the context may be
    // gone when the user toggles.
    QObject::connect(toggle, &QAbstractButton::toggled, toggle, [surface, field](bool on) {
        // The edit sets its one field on the config that updateConfig hands in, rather than
        // writing back an older copy that could undo other changes.
        surface->updateConfig([field, on](AppConfig& config) { config.*field = on; });
    });
}

// A whole-step slider; setting it from the stored value never writes back.
QSlider* addSliderRow(SettingsSectionContext& c, QBoxLayout& column, const char* name,
                      const std::string& title, const std::string& subtitle, const std::string& tag,
                      int minimum, int maximum, int step, double position, std::function<void(int)> store) {
    QBoxLayout* block = addColumn(column, 6);
    block->setContentsMargins(0, 10, 0, 10);
    QBoxLayout* line = addRow(*block, 12);
    line->setStretchFactor(addSettingLabel(c, *line, title, subtitle), 1);
    line->addSpacing(10);
    addTo<GlimmetMonoTag>(*line, triggerText(tag), false)
        ->setObjectName(QString::fromLatin1(name) + ".value");
    auto* slider = addTo<QSlider>(*block, Qt::Horizontal);
    slider->setObjectName(QString::fromLatin1(name));
    // The range must come before the value, because QSlider clamps to the range in force and
    // starts out with 0 to 99: a position of 150 set first would be cut to 99.
    slider->setRange(minimum, maximum);
    // The steps govern keyboard moves and clicks on the groove. Dragging the handle can still give
    // whole numbers between steps, and they reach `store` as they are.
    slider->setSingleStep(step);
    slider->setPageStep(step);
    {
        // Signals resume when this block closes, before the handler is connected, so showing the
        // stored value is not taken for an edit.
        const QSignalBlocker quiet(slider);
        // Rounds to the nearest whole step, halves away from zero: 2.4 shows as 2 and 2.5 as 3.
        // The stored value itself stays as it was until the slider moves.
        slider->setValue(static_cast<int>(std::lround(position)));
    }
    const GlimmetTheme& theme = c.theme;
    // The handle is 16px on a 4px groove, so a margin of -6px above and below (4 + 6 + 6 = 16)
    // centres it on the line. HexArgb keeps each theme colour's alpha in the style text.
    slider->setStyleSheet(
        QStringLiteral("QSlider::groove:horizontal { height: 4px; border-radius: 2px; "
                       "background: %1; }"
                       "QSlider::sub-page:horizontal { height: 4px; border-radius: 2px; "
                       "background: %2; }"
                       "QSlider::handle:horizontal { width: 16px; height: 16px; margin: -6px 0; "
                       "border-radius: 8px; background: %3; border: 1px solid %4; }")
            .arg(theme.switchTrackOff().name(QColor::HexArgb), theme.teal().name(QColor::HexArgb),
                 theme.isDark() ? QStringLiteral("#e8f3f2") : QStringLiteral("#ffffff"),
                 theme.tealBright().name(QColor::HexArgb)));
    // Takes over `store`, which must not be used after this line. With QSlider's default tracking
    // it runs for each new value during a drag, not just on release.
    QObject::connect(slider, &QSlider::valueChanged, slider,
                     [store = std::move(store)](int value) { store(value); });
    return slider;
}

}  // namespace

// Stops the other recorder first, so the two never wait for keys together. The first callback
// stores the finished hotkey in the field chosen by `palette`, and the second reports a cancel.
// Both keep a pointer to the surface, which must outlive the recording.
void beginHotkeyRecording(ControlSurface& surface, HotkeyRecorderController& own,
                          HotkeyRecorderController& other, bool palette) {
    other.stopRecording();
    ControlSurface* target = &surface;
    own.startRecording(
        [target, palette](const HotkeyConfig& recorded) {
            if (palette) {
                target->updatePaletteHotkey(recorded);
            } else {
                target->updateHotkey(recorded);
            }
        },
        [target] {
            // Reads the language when the cancel happens, since it may have changed since the
            // recording began.
            const SurfaceTexts now(target->config().language, target->config().language);
            target->showNotice(now.pair("已取消快捷键录制", "Cancelled hotkey recording"));
        });
}

// The rows share one card column with no spacing of its own; each row brings its own 10-point
// margins and the dividers sit between them.
void addTriggerSection(SettingsSectionContext& c) {
    QBoxLayout& column = addSettingsCard(c, 0, "settings.trigger");
    const SurfaceTexts& t = c.texts;
    ControlSurface* surface = &c.surface;
    addSettingsSectionHeader(c, column, "keyboard", t.pair("触发与快捷键", "Trigger & Hotkey"));

    // The specs need to live only until this function returns, because the row handlers copy what
    // they use later.
    const HotkeyRowSpec main{
        "settings.hotkey",
        &AppConfig::hotkey,
        HotkeyConfig::defaultTriggerHotkey(),
        "keyboard",
        t.pair("手动唤起全局快捷键", "Manual Trigger Global Hotkey"),
        t.pair("在任意应用中（包含已排除应用）强制唤出悬浮动作胶囊",
               "Force-open the floating capsule in any app, including excluded apps"),
        t.pair("恢复默认 Ctrl+Alt+Space", "Reset Ctrl+Alt+Space"),
        t.pair("点击录制全局快捷键", "Click to record global hotkey"),
    };
    const HotkeyRowSpec palette{
        "settings.paletteHotkey",
        &AppConfig::paletteHotkey,
        HotkeyConfig::defaultPaletteHotkey(),
        "magnifyingglass",
        t.pair("键盘命令面板快捷键", "Command Palette Hotkey"),
        t.pair("全局唤出模糊搜索面板：可快速检索所有动作、转换文本、生成二维码，也可直接输入算式或色值",
               "Open fuzzy command search anywhere to run actions, transforms, QR codes, or evaluate math & "
               "colors"),
        t.pair("恢复默认 Ctrl+Alt+C", "Reset Ctrl+Alt+C"),
        t.pair("点击录制命令面板全局快捷键", "Click to record Command Palette global hotkey"),
    };
    // The palette row below passes the same recorders swapped. The last argument must match the
    // spec's field: false with hotkey here, true with paletteHotkey there.
    addHotkeyRow(c, column, main, c.page.hotkeyRecorder(), c.page.paletteHotkeyRecorder(), false);
    addSettingsDivider(c, column);
    addHotkeyRow(c, column, palette, c.page.paletteHotkeyRecorder(), c.page.hotkeyRecorder(), true);
    addSettingsDivider(c, column);

    addSwitchRow(c, column, "settings.pasteInEmpty",
                 t.pair("空白输入框双击弹出「粘贴」", "Double-Click Empty Field to Show \"Paste\""),
                 t.pair("剪贴板有文本时，双击空白可编辑区域自动提示一键粘贴",
                        "Offer a quick Paste capsule when double-clicking an empty editable field"),
                 &AppConfig::showPasteInEmptyEditable);
    // No haptic switch: nothing on a Linux desktop gives haptic feedback. The setting stays stored.
    addSettingsDivider(c, column);

    // Used only while building, for the tags and slider positions. The handlers go through the
    // surface instead of holding on to this reference.
    const AppConfig& config = c.surface.config();
    addSliderRow(
        c, column, "settings.dragThreshold", t.pair("最小拖拽触发距离", "Minimum Drag Trigger Distance"),
        t.pair("防止轻点误触，仅拖拽超过该距离后触发自动弹出",
               "Prevents accidental clicks by requiring drag movement beyond this threshold"),
        TriggerSliderValues::dragTag(config), TriggerSliderValues::dragMinimum,
        TriggerSliderValues::dragMaximum, 1, TriggerSliderValues::dragSliderPosition(config),
        [surface](int value) {
            // Converts the slider position to the stored unit before the edit, which then carries
            // the finished value by copy.
            const double stored = TriggerSliderValues::storedDragThreshold(value);
            surface->updateConfig([stored](AppConfig& edited) { edited.dragThresholdPoints = stored; });
        });
    addSettingsDivider(c, column);
    // Here the slider starts at 0 and moves by debounceStep; the other two sliders move by 1.
    addSliderRow(
        c, column, "settings.debounce", t.pair("弹出防抖延迟", "Popup Debounce Delay"),
        t.pair("松开鼠标后的短暂等待窗口，平衡跟手速度与双击连选稳定性",
               "Short settle delay after mouse-up to balance snappiness and multi-click selection"),
        TriggerSliderValues::debounceTag(config), 0, TriggerSliderValues::debounceMaximum,
        TriggerSliderValues::debounceStep, TriggerSliderValues::debounceSliderPosition(config),
        [surface](int value) {
            const auto stored = TriggerSliderValues::storedDebounce(value);
            surface->updateConfig([stored](AppConfig& edited) { edited.debounceMilliseconds = stored; });
        });
    addSettingsDivider(c, column);
    addSliderRow(
        c, column, "settings.maxVisibleActions", t.pair("单行最多展示动作数", "Max Actions Per Row"),
        t.pair("超出数量的动作自动收纳至胶囊右侧「更多」分页",
               "Additional actions fold neatly into the capsule overflow page"),
        TriggerSliderValues::actionsTag(config), TriggerSliderValues::actionsMinimum,
        TriggerSliderValues::actionsMaximum, 1, TriggerSliderValues::actionsSliderPosition(config),
        [surface](int value) {
            const auto stored = TriggerSliderValues::storedMaxVisibleActions(value);
            surface->updateConfig([stored](AppConfig& edited) { edited.maxVisibleActions = stored; });
        });
}

// The card supplies only the frame. The widget inside gets the surface itself rather than the
// section context.
void addCapsuleAppearanceSection(SettingsSectionContext& c) {
    QBoxLayout& column = addSettingsCard(c, 0, "settings.capsuleAppearance");
    addTo<CapsuleAppearanceSection>(column, c.surface);
}

}  // namespace glimmet
