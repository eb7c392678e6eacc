#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/actions/TextTransformKind.h"

class QTextEdit;

namespace glimmet {

class BoundedColumnLayout;
class BubbleLabelButton;
class FlowLayout;
class UserDefaults;

// The text-transform body: four statistics of the selected text, the chips for the transforms that
// suit it in rows that wrap inside the card (the applied one highlighted) and the output in a pane
// 68 to 168 points high. It never transforms text itself: a chip asks for a transform and the
// result arrives as new content. Main thread only.
class BubbleTextTransformView final : public QWidget {
  public:
    using SelectTransform = std::function<void(TextTransformKind)>;

    struct Statistic {
        std::string label;
        std::string value;
        bool operator==(const Statistic&) const = default;
    };
    struct Chip {
        TextTransformKind kind;
        std::string label;
        bool selected = false;
        bool operator==(const Chip&) const = default;
    };

    static constexpr double minimumOutputHeight = 68;
    static constexpr double maximumOutputHeight = 168;

    // `defaults` (for the interface language) must outlive the view.
    BubbleTextTransformView(const UserDefaults& defaults, bool isDarkScheme,
                            SelectTransform onSelectTransform, QWidget* parent = nullptr);
    ~BubbleTextTransformView() override;

    // Rebuilds from the content; statistics and chips always describe the source text.
    void setContent(const std::string& sourceText, const std::string& outputText,
                    const std::optional<TextTransformKind>& selectedTransform);
    void setDarkScheme(bool isDark);

    // Chinese unless the stored interface language says otherwise.
    bool isChineseInterface() const;
    static std::vector<Statistic> statistics(const std::string& sourceText, bool isChineseUI);

    const std::vector<Statistic>& shownStatistics() const { return statistics_; }
    const std::vector<Chip>& chips() const { return chips_; }
    BubbleLabelButton& chipButton(std::size_t index) const { return *chipButtons_.at(index); }
    std::string shownOutput() const;
    int outputPaneHeight() const;

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    class StatisticsStrip;

    void rebuildChips();
    void restyle();
    void fitOutputPane();

    const UserDefaults& defaults_;
    bool isDarkScheme_;
    SelectTransform onSelectTransform_;
    std::string sourceText_;
    std::string outputText_;
    std::optional<TextTransformKind> selectedTransform_;
    std::vector<Statistic> statistics_;
    std::vector<Chip> chips_;

    std::unique_ptr<StatisticsStrip> statisticsStrip_;
    std::unique_ptr<QWidget> chipRow_;
    std::vector<std::unique_ptr<BubbleLabelButton>> chipButtons_;
    std::unique_ptr<QTextEdit> output_;
    std::unique_ptr<BoundedColumnLayout> layout_;
    std::unique_ptr<FlowLayout> chipLayout_;
};

}  // namespace glimmet
