#pragma once

#include <QColor>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/platform/Scheduler.h"
#include "core/text/MarkdownBlocks.h"

class QVBoxLayout;

namespace glimmet {

class MarkdownCodeBlockCard;

// A formatted answer: one selectable styled text per heading, paragraph, list item and quote, a
// rule per divider, and a code card per fenced block. Code cards stay put (with their copied
// feedback) while their block keeps its place. Main thread only.
class BubbleMarkdownView final : public QWidget {
  public:
    struct Colors {
        QColor text;
        QColor muted;
        QColor accent;
    };

    // `scheduler` must outlive the view; `onCopyCode` says whether the clipboard took the code.
    BubbleMarkdownView(Colors colors, bool isDarkScheme, std::function<bool(const std::string&)> onCopyCode,
                       Scheduler& scheduler, QWidget* parent = nullptr);
    ~BubbleMarkdownView() override;

    void setMarkdown(const std::string& markdown);

    const std::vector<MarkdownBlock>& blocks() const { return blocks_; }
    // The card of the code block with this id, or null.
    MarkdownCodeBlockCard* codeCard(int blockId) const;
    // The rows in order (one per block, or the empty-state text).
    std::vector<QWidget*> rows() const;
    QString emptyText() const;

    // The line height of body text at `points` with `extraSpacing` added, as a share of the
    // font's own, for rich text.
    static int lineHeightPercent(double points, double extraSpacing);

  private:
    std::unique_ptr<QWidget> makeRow(const MarkdownBlock& block);

    Colors colors_;
    bool isDarkScheme_;
    std::function<bool(const std::string&)> onCopyCode_;
    Scheduler& scheduler_;
    std::vector<MarkdownBlock> blocks_;
    std::map<int, std::unique_ptr<MarkdownCodeBlockCard>> codeCards_;
    std::vector<std::unique_ptr<QWidget>> rows_;
    std::unique_ptr<QVBoxLayout> layout_;
};

}  // namespace glimmet
