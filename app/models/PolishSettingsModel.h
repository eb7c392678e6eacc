#pragma once

#include <QObject>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "app/models/ControlSurface.h"
#include "core/model/SettingsEnums.h"

namespace glimmet {

// The AI page's text polish settings: the capsule switch, the default style, the custom
// instruction (a draft that reaches the settings on Return, focus loss, when the page goes, before
// a playground run, or 350 ms after the last keystroke), the three behaviour switches and the
// minimum selection length. Everything but the draft is written at once. Main thread.
class PolishSettingsModel final : public QObject {
    Q_OBJECT

  public:
    static constexpr std::chrono::milliseconds draftSaveDelay{350};
    static constexpr std::int64_t minimumLengthLow = 5;
    static constexpr std::int64_t minimumLengthHigh = 200;
    static constexpr std::int64_t minimumLengthStep = 5;

    explicit PolishSettingsModel(ControlSurface& surface);
    ~PolishSettingsModel() override;

    bool isChinese() const;
    const PolishConfig& settings() const { return surface_.config().ai.polish; }
    std::string text(std::string_view chinese, std::string_view english) const;

    // The style cards.
    static std::string styleSummary(PolishStyle style, bool chinese);
    static std::string_view styleSymbol(PolishStyle style);

    // The header's switch and badge.
    bool isShownInCapsule() const;
    void setShownInCapsule(bool shown);

    PolishStyle defaultStyle() const;
    // Stores the style and hands it to the playground (defaultStyleSelected).
    void selectDefaultStyle(PolishStyle style);

    // The custom instruction: shown for the custom style or while a stored one is not blank.
    bool isCustomPromptShown() const;
    bool isCustomPromptActive() const { return defaultStyle() == PolishStyle::custom; }
    const std::string& customPromptDraft() const { return draft_; }
    bool isCustomPromptFocused() const { return focused_; }
    bool isDraftSavePending() const;
    void editCustomPrompt(std::string text);
    void setCustomPromptFocused(bool focused);
    // Stores the trimmed draft when it differs; the draft keeps what was typed.
    void commitCustomPrompt();

    void setShowInlineBubble(bool on);
    void setAutoReplaceEditable(bool on);
    void setPreserveLanguage(bool on);
    void setOnlyShowForLongText(bool on);

    // The slider shows the stored length held to its range; a position stores the nearest step
    // (halves away from zero), at most the top, and the bottom for anything below it or not a number.
    static double sliderPosition(std::int64_t stored);
    static std::int64_t minimumLengthFor(double position);
    void moveMinimumLengthSlider(double position);
    // The stored length as it is, with its unit.
    std::string minimumLengthTag() const;

    // The page came: the draft from the settings. The page went: the draft is stored now.
    void appear();
    void disappear();

  signals:
    void changed();
    void defaultStyleSelected(PolishStyle style);

  private:
    void settingsChanged();
    void editPolish(const std::function<void(PolishConfig&)>& edit);

    ControlSurface& surface_;
    std::string draft_;
    std::string seenPrompt_;
    bool focused_ = false;
    std::unique_ptr<ScheduledCall> draftSave_;
};

}  // namespace glimmet
