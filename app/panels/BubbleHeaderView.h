#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/executors/BubbleContentKind.h"
#include "app/platform/Scheduler.h"
#include "app/platform/UserDefaults.h"
#include "core/model/SettingsEnums.h"

class QLabel;
class QMenu;
class QHBoxLayout;

namespace glimmet {

class BubbleHeaderStatusDot;
class BubbleMenuChip;

// The bubble's top row: a status dot that pulses while loading, the title, an optional subtitle
// and engine tag, and on translations and polish results a menu that runs the action again with
// another language or style. It is rebuilt only when one of its inputs changes, so streamed text
// leaves it (and its pulse) alone. Main thread only.
class BubbleHeaderView final : public QWidget {
  public:
    struct Inputs {
        std::string title;
        std::string subtitle;
        std::string engineTag;
        BubbleContentKind kind = BubbleContentKind::info;
        std::optional<std::string> targetLanguageCode;
        std::optional<PolishStyle> polishStyle;
        bool isLoading = false;
        bool isDark = false;
        bool operator==(const Inputs&) const = default;
    };

    // Both must outlive the view.
    BubbleHeaderView(Scheduler& scheduler, const UserDefaults& defaults, QWidget* parent = nullptr);
    ~BubbleHeaderView() override;

    void setInputs(const Inputs& inputs);
    void setOnRetranslate(std::function<void(const std::string&)> handler) {
        onRetranslate_ = std::move(handler);
    }
    void setOnRepolish(std::function<void(PolishStyle)> handler) { onRepolish_ = std::move(handler); }

    const Inputs& inputs() const { return inputs_; }
    int rebuildCount() const { return rebuildCount_; }
    BubbleHeaderStatusDot& statusDot() { return *dot_; }
    // The chip of the menu shown, or null.
    BubbleMenuChip* menuChip() const;
    // Built when the chip is clicked; tests build it directly.
    std::unique_ptr<QMenu> makeMenu();
    QString titleText() const;
    QString subtitleText() const;
    bool showsSubtitle() const;
    bool showsEngineTag() const;

    // The interface language stored under "glimmet.language" (Chinese when missing) is Chinese.
    static bool isChineseUI(const UserDefaults& defaults);
    static std::string polishChipText(std::optional<PolishStyle> style, bool isChineseUI);
    // A language row is marked when the code, lower-cased, equals or begins with the row's code.
    static bool isLanguageRowMarked(const std::optional<std::string>& code, std::string_view rowCode);

  private:
    void rebuild();
    void openMenu();

    const UserDefaults& defaults_;
    Inputs inputs_;
    int rebuildCount_ = 0;
    std::function<void(const std::string&)> onRetranslate_;
    std::function<void(PolishStyle)> onRepolish_;
    std::unique_ptr<QHBoxLayout> layout_;
    std::unique_ptr<BubbleHeaderStatusDot> dot_;
    std::unique_ptr<QLabel> title_;
    std::unique_ptr<QLabel> middleDot_;
    std::unique_ptr<QLabel> subtitle_;
    std::unique_ptr<QLabel> engineTag_;
    std::unique_ptr<BubbleMenuChip> chip_;
    std::unique_ptr<QMenu> openMenu_;
};

}  // namespace glimmet
