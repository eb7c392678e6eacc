#pragma once

#include <QColor>
#include <QWidget>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/platform/Scheduler.h"
#include "app/platform/SerialQueue.h"
#include "core/support/CancellationToken.h"
#include "core/text/MarkdownBlocks.h"

class QLabel;
class QResizeEvent;

namespace glimmet {

class MarkdownCodeBlockCard;

// A formatted answer: one selectable styled text per heading, paragraph, list item and quote, a
// rule per divider, and a code card per fenced block. Code cards stay put (with their copied
// feedback) while their block keeps its place. Main thread only.
//
// A long answer is read and laid out a slice at a time, one slice per turn of the event loop, so
// the window never waits for all of it; past `maxRows` blocks the view stops and a note says how
// many of how many it shows (the bubble's copy button still copies the whole answer). Given a
// reading queue, an answer longer than `readAheadBytes` is read there: the first slice comes from
// its start at once, the rest when the queue hands its blocks back; a newer text stops that reading
// between two chunks and drops what it read.
class BubbleMarkdownView final : public QWidget {
  public:
    // The work of one turn: lines read, and rows built while `stepBudget` lasts (at most
    // `rowsPerStep`), so that each slice stays within a frame on a slow machine too. The first
    // slice shares its turn with the window's opening and first paint, and its first rows pay for
    // their fonts' first use: it has `firstStepBudget`, and later slices grow the window.
    static constexpr std::size_t linesPerStep = 400;
    static constexpr std::size_t rowsPerStep = 8;
    static constexpr std::chrono::milliseconds stepBudget{5};
    static constexpr std::chrono::milliseconds firstStepBudget{3};
    // Blocks shown at most.
    static constexpr std::size_t maxRows = 600;
    // Longer answers are read on the reading queue; the first slice reads at most `firstBytes`.
    static constexpr std::size_t readAheadBytes = 32 * 1024;
    static constexpr std::size_t firstBytes = 4 * 1024;
    // The queue reads this many lines at a time, and goes on only while no newer text came.
    static constexpr std::size_t readChunkLines = 4096;

    struct Colors {
        QColor text;
        QColor muted;
        QColor accent;
    };

    // `scheduler` must outlive the view and `readQueue`; `onCopyCode` says whether the clipboard
    // took the code. Without `readQueue` every answer is read here.
    BubbleMarkdownView(Colors colors, bool isDarkScheme, std::function<bool(const std::string&)> onCopyCode,
                       Scheduler& scheduler, QWidget* parent = nullptr,
                       std::shared_ptr<SerialQueue> readQueue = nullptr);
    ~BubbleMarkdownView() override;

    // The same text again changes nothing; another starts over (the first slice at once). The
    // text is drawn as drawableText gives it: escapes and control characters never show.
    void setMarkdown(std::string_view markdown);
    // The same, for a text that `owner` keeps alive and unchanged: a long one is read from there,
    // not copied.
    void setMarkdown(std::string_view markdown, std::shared_ptr<const void> owner);
    // Every row is built and every block of the answer counted.
    bool isComplete() const { return !step_ && reader_ == nullptr && !readingAhead_; }
    // Rows were added after setMarkdown returned: the view is taller now.
    std::function<void()> onHeightChanged;

    // The blocks shown or still to be shown (at most `maxRows`).
    const std::vector<MarkdownBlock>& blocks() const { return blocks_; }
    // Blocks the reading queue read, for every text given so far.
    std::size_t blocksReadOnQueue() const { return blocksReadOnQueue_->load(); }
    // The note under a cut answer ("shown N of M"), or null.
    QLabel* cutNote() const { return cutNote_.get(); }
    // The card of the code block with this id, or null.
    MarkdownCodeBlockCard* codeCard(int blockId) const;
    // The rows in order (one per block, or the empty-state text).
    std::vector<QWidget*> rows() const;
    QString emptyText() const;

    // The line height of body text at `points` with `extraSpacing` added, as a share of the
    // font's own, for rich text.
    static int lineHeightPercent(double points, double extraSpacing);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    static constexpr int rowSpacing = 7;
    static int rowHeight(QWidget* row, int width);
    // The rows' tops at `width`, for the rows not measured yet.
    void measure(int width) const;
    // Sets the geometry of the rows from `from` on (all of them when the width changed).
    void place(std::size_t from);
    void append(QWidget* row);

    std::unique_ptr<QWidget> makeRow(const MarkdownBlock& block);
    // Reads and builds one slice within `budget`; schedules the next while work is left.
    void step(Scheduler::Duration budget);
    void addRow(const MarkdownBlock& block);
    void finish();
    // Empties the view for another text; code cards wait for their blocks.
    void clearRows();
    // Reads `markdown` on the reading queue; the first slice comes from its start.
    void readAhead(std::string_view markdown, std::shared_ptr<const void> owner);
    void takeRead(std::vector<MarkdownBlock> blocks, std::size_t total);
    void scheduleStep();

    Colors colors_;
    bool isDarkScheme_;
    std::function<bool(const std::string&)> onCopyCode_;
    Scheduler& scheduler_;
    // The text as given (its length and hash), and as drawn.
    std::size_t givenLength_ = 0;
    std::size_t givenHash_ = 0;
    std::string source_;
    bool hasSource_ = false;
    std::unique_ptr<MarkdownBlockReader> reader_;
    std::vector<MarkdownBlock> blocks_;
    // Blocks of the answer read so far, shown or not.
    std::size_t blocksRead_ = 0;
    std::size_t rowsBuilt_ = 0;
    std::map<int, std::unique_ptr<MarkdownCodeBlockCard>> codeCards_;
    // The cards of the text before, until their blocks are built again.
    std::map<int, std::unique_ptr<MarkdownCodeBlockCard>> earlierCards_;
    std::vector<std::unique_ptr<QWidget>> rows_;
    std::unique_ptr<QLabel> cutNote_;
    // Rows, cards and the note in the order they stand, one below the other.
    std::vector<QWidget*> order_;
    mutable int measuredWidth_ = -1;
    mutable std::vector<int> tops_;
    mutable int measuredHeight_ = 0;
    std::unique_ptr<ScheduledCall> step_;
    std::shared_ptr<SerialQueue> readQueue_;
    // The text whose blocks the queue reads; an answer from an older one is dropped.
    std::uint64_t readGeneration_ = 0;
    // Cancelled when another text comes (or the view goes): the queue stops reading the old one.
    CancellationToken readCancel_;
    std::shared_ptr<std::atomic<std::size_t>> blocksReadOnQueue_ =
        std::make_shared<std::atomic<std::size_t>>(0);
    bool readingAhead_ = false;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace glimmet
