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

class QFontMetrics;
class QLabel;
class QMenu;

namespace glimmet {

class BubbleHeaderStatusDot;
class BubbleMenuChip;

// The bubble's top row: a status dot that pulses while loading, the title, an optional subtitle
// and engine tag, and on translations and polish results a menu that runs the action again with
// another language or style. An engine's name the row would cut goes whole onto a line below. It is rebuilt
// only when one of its inputs changes, so streamed text leaves it (and its pulse) alone. Main thread only.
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
    // What the row shows of them at its width (elided with "…" where they do not fit; an empty
    // title where it gave way whole).
    QString shownTitle() const;
    QString shownSubtitle() const;
    QString shownEngineTag() const;
    bool showsSubtitle() const;
    bool showsEngineTag() const;
    // The engine's name went to a line of its own below the row, where the row would have cut it.
    bool showsEngineTagOnItsOwnLine() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // The widths the three texts get of `budget`, the row's width less everything that never
    // shrinks. The subtitle, which holds the language pair, is served first and shown whole unless
    // it would leave the engine's name less than a quarter of the budget; the engine's name takes
    // what it needs of the rest; the title gives way first (the row drops a title left less than
    // its first word, with the dot after it).
    struct TextWidths {
        double title = 0;
        double subtitle = 0;
        double engineTag = 0;
        bool operator==(const TextWidths&) const = default;
    };
    static TextWidths fitTexts(const TextWidths& ideal, double budget);
    // `text` whole where it fits in `width`, else its leading words with "…"; cut inside a word
    // only when not even the first one fits.
    static QString elidedAtWord(const QFontMetrics& metrics, const QString& text, int width);

    // The interface language stored under "glimmet.language" (Chinese when missing) is Chinese.
    static bool isChineseUI(const UserDefaults& defaults);
    static std::string polishChipText(std::optional<PolishStyle> style, bool isChineseUI);
    // A language row is marked when the code, lower-cased, equals or begins with the row's code.
    static bool isLanguageRowMarked(const std::optional<std::string>& code, std::string_view rowCode);

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void rebuild();
    void openMenu();
    // What the row gives each text at `width`; the engine's name goes to a second line of its own
    // where the row would cut it.
    struct RowPlan {
        TextWidths fitted;
        bool dropsTitle = false;
        bool tagOnItsOwnLine = false;
    };
    RowPlan planRow(int width) const;
    // The width the row is laid out at: its fixed width where the card gave one.
    int layoutWidth() const;
    int oneLineHeight() const;
    // Places the children along the row and elides the texts to the current width.
    void layoutRow();

    const UserDefaults& defaults_;
    Inputs inputs_;
    int rebuildCount_ = 0;
    std::function<void(const std::string&)> onRetranslate_;
    std::function<void(PolishStyle)> onRepolish_;
    QString fullTitle_;
    QString fullSubtitle_;
    QString fullEngineTag_;
    std::unique_ptr<BubbleHeaderStatusDot> dot_;
    std::unique_ptr<QLabel> title_;
    std::unique_ptr<QLabel> middleDot_;
    std::unique_ptr<QLabel> subtitle_;
    std::unique_ptr<QLabel> engineTag_;
    std::unique_ptr<BubbleMenuChip> chip_;
    std::unique_ptr<QMenu> openMenu_;
};

}  // namespace glimmet
