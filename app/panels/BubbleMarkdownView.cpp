#include "app/panels/BubbleMarkdownView.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "app/localization/Localization.h"
#include "app/panels/MarkdownCodeBlockCard.h"
#include "app/ui/GlimmetFonts.h"
#include "app/ui/GlimmetPainting.h"
#include "core/text/DrawableText.h"
#include "core/text/MarkdownInline.h"

namespace glimmet {
namespace {

// A filled shape as tall or as wide as its row: the quote bar and the divider.
class MarkdownRule final : public QWidget {
  public:
    MarkdownRule(QColor color, double radius, QWidget* parent = nullptr)
        : QWidget(parent), color_(color), radius_(radius) {}

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(roundedPath(QRectF(rect()), radius_), color_);
    }

  private:
    QColor color_;
    double radius_;
};

// A row that owns the widgets laid out inside it.
class MarkdownRow final : public QWidget {
  public:
    std::vector<std::unique_ptr<QWidget>> parts;
    std::unique_ptr<QBoxLayout> layout;
};

// One text read on the reading queue, a chunk per job.
struct QueuedReading {
    std::string_view text;
    std::shared_ptr<const void> owner;  // keeps `text` alive
    CancellationToken cancel;
    std::shared_ptr<std::atomic<std::size_t>> blocksRead;
    std::function<void(std::vector<MarkdownBlock>, std::size_t)> done;
    std::string drawable;
    std::unique_ptr<MarkdownBlockReader> reader;  // reads `drawable`
    std::vector<MarkdownBlock> blocks;
    std::size_t total = 0;
};

// Reads one chunk and queues the next; a text superseded meanwhile is read no further. The queue
// runs the job, so it outlives it.
void readQueuedChunk(SerialQueue& queue, const std::shared_ptr<QueuedReading>& reading) {
    if (reading->cancel.isCancelled()) {
        return;
    }
    if (!reading->reader) {
        reading->drawable = drawableText(reading->text);
        reading->reader = std::make_unique<MarkdownBlockReader>(reading->drawable);
    }
    std::vector<MarkdownBlock> read = reading->reader->read(BubbleMarkdownView::readChunkLines);
    reading->blocksRead->fetch_add(read.size());
    for (MarkdownBlock& block : read) {
        if (reading->blocks.size() < BubbleMarkdownView::maxRows) {
            reading->blocks.push_back(std::move(block));
        }
        ++reading->total;
    }
    if (!reading->reader->atEnd()) {
        queue.async([&queue, reading] { readQueuedChunk(queue, reading); });
        return;
    }
    reading->done(std::move(reading->blocks), reading->total);
}

std::unique_ptr<QLabel> markdownTextLabel(const std::string& html, const QFont& font, const QColor& color,
                                          int lineHeightPercent) {
    auto label = std::make_unique<QLabel>();
    label->setTextFormat(Qt::RichText);
    // Links take the text's colour, underlined, instead of the platform's blue.
    QString body = QString::fromStdString(html);
    body.replace(QStringLiteral("<a href="),
                 QStringLiteral("<a style=\"color:%1;\" href=").arg(color.name()));
    label->setText(
        QStringLiteral("<div style=\"line-height:%1%;\">%2</div>").arg(lineHeightPercent).arg(body));
    label->setFont(font);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Only http, https and mailto links are ever produced, so they may open directly.
    label->setOpenExternalLinks(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse);
    // As tall as its wrapped text: spare height goes below the last row, not between rows.
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    policy.setHeightForWidth(true);
    label->setSizePolicy(policy);
    // A word longer than the body must not widen the body: it is cut at the edge instead.
    label->setMinimumWidth(1);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    palette.setColor(QPalette::Link, color);
    label->setPalette(palette);
    return label;
}

}  // namespace

BubbleMarkdownView::BubbleMarkdownView(Colors colors, bool isDarkScheme,
                                       std::function<bool(const std::string&)> onCopyCode,
                                       Scheduler& scheduler, QWidget* parent,
                                       std::shared_ptr<SerialQueue> readQueue)
    : QWidget(parent),
      colors_(colors),
      isDarkScheme_(isDarkScheme),
      onCopyCode_(std::move(onCopyCode)),
      scheduler_(scheduler),
      readQueue_(std::move(readQueue)) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // Rows never move once placed: a view grown by a later slice paints only what it gained, not
    // every row already shown.
    setAttribute(Qt::WA_StaticContents);
    setMarkdown({});
}

BubbleMarkdownView::~BubbleMarkdownView() {
    readCancel_.cancel();
    step_.reset();
    order_.clear();
    rows_.clear();
    cutNote_.reset();
    codeCards_.clear();
    earlierCards_.clear();
}

int BubbleMarkdownView::lineHeightPercent(double points, double extraSpacing) {
    const double line = QFontMetricsF(glimmetSystemFont(points)).lineSpacing();
    return static_cast<int>(std::lround(100.0 * (line + extraSpacing) / line));
}

QString BubbleMarkdownView::emptyText() const {
    return QString::fromStdString(L("暂无内容"));
}

MarkdownCodeBlockCard* BubbleMarkdownView::codeCard(int blockId) const {
    const auto found = codeCards_.find(blockId);
    return found == codeCards_.end() ? nullptr : found->second.get();
}

std::vector<QWidget*> BubbleMarkdownView::rows() const {
    std::vector<QWidget*> shown;
    for (QWidget* widget : order_) {
        if (widget != cutNote_.get()) {
            shown.push_back(widget);
        }
    }
    return shown;
}

int BubbleMarkdownView::rowHeight(QWidget* row, int width) {
    const int height = row->hasHeightForWidth() ? row->heightForWidth(width) : row->sizeHint().height();
    return std::clamp(height, row->minimumHeight(), row->maximumHeight());
}

void BubbleMarkdownView::measure(int width) const {
    if (width != measuredWidth_) {
        measuredWidth_ = width;
        tops_.clear();
        measuredHeight_ = 0;
    }
    // Rows are measured once, when they come: a long answer never measures its earlier rows again.
    for (std::size_t i = tops_.size(); i < order_.size(); ++i) {
        const int top = i == 0 ? 0 : measuredHeight_ + rowSpacing;
        tops_.push_back(top);
        measuredHeight_ = top + rowHeight(order_[i], width);
    }
}

int BubbleMarkdownView::heightForWidth(int width) const {
    measure(width);
    return measuredHeight_;
}

QSize BubbleMarkdownView::sizeHint() const {
    const int width = measuredWidth_ > 0 ? measuredWidth_ : 360;
    return {width, heightForWidth(width)};
}

void BubbleMarkdownView::place(std::size_t from) {
    if (width() <= 0) {
        return;
    }
    const bool remeasured = width() != measuredWidth_;
    measure(width());
    for (std::size_t i = remeasured ? 0 : from; i < order_.size(); ++i) {
        const int bottom = i + 1 < tops_.size() ? tops_[i + 1] - rowSpacing : measuredHeight_;
        order_[i]->setGeometry(0, tops_[i], width(), bottom - tops_[i]);
    }
}

void BubbleMarkdownView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Only a new width moves the rows: a taller view keeps them where they are.
    if (event->size().width() != event->oldSize().width()) {
        place(0);
    }
}

void BubbleMarkdownView::append(QWidget* row) {
    // Sized and placed below the rows before it is shown: a child shown unsized is first sized to
    // its own hint, which lays its text out at a width it never takes, and one shown at the top
    // paints the first row again. Its contents box is not empty: a label (a frame) whose box is
    // empty when the card's style sheet polishes it drops its margins.
    const int top = order_.empty() || measuredWidth_ != width() ? 0 : measuredHeight_ + rowSpacing;
    order_.push_back(row);
    const QMargins margins = row->contentsMargins();
    row->setGeometry(0, top, std::max(width(), margins.left() + margins.right() + 1),
                     margins.top() + margins.bottom() + 1);
    // A widget added to a shown parent stays hidden until it is shown: measured hidden, the view
    // would be sized without its text.
    row->show();
    place(order_.size() - 1);
}

void BubbleMarkdownView::setMarkdown(std::string_view markdown) {
    setMarkdown(markdown, nullptr);
}

void BubbleMarkdownView::setMarkdown(std::string_view markdown, std::shared_ptr<const void> owner) {
    // The bubble hands the same answer again on every refresh of its card: known by its length
    // and hash, it is neither copied nor made drawable again.
    const std::size_t given = std::hash<std::string_view>{}(markdown);
    if (hasSource_ && markdown.size() == givenLength_ && given == givenHash_) {
        return;
    }
    step_.reset();
    reader_.reset();  // it reads the text about to be replaced
    ++readGeneration_;
    readCancel_.cancel();
    readCancel_ = CancellationToken();
    readingAhead_ = false;
    givenLength_ = markdown.size();
    givenHash_ = given;
    hasSource_ = true;
    clearRows();
    if (readQueue_ && markdown.size() > readAheadBytes) {
        readAhead(markdown, std::move(owner));
    } else {
        source_ = drawableText(markdown);
        reader_ = std::make_unique<MarkdownBlockReader>(source_);
    }
    step(firstStepBudget);
    updateGeometry();
}

void BubbleMarkdownView::clearRows() {
    order_.clear();
    measuredWidth_ = -1;
    rows_.clear();
    cutNote_.reset();
    // A code card survives when its block keeps its id.
    for (auto& [id, card] : codeCards_) {
        card->hide();
        earlierCards_[id] = std::move(card);
    }
    codeCards_.clear();
    blocks_.clear();
    blocksRead_ = 0;
    rowsBuilt_ = 0;
}

void BubbleMarkdownView::readAhead(std::string_view markdown, std::shared_ptr<const void> owner) {
    // The first slice: whole lines of the start, all but the last, so that no block is cut short.
    const std::size_t cut = markdown.rfind('\n', firstBytes);
    source_ = drawableText(markdown.substr(0, cut == std::string_view::npos ? 0 : cut + 1));
    const auto lines = static_cast<std::size_t>(std::count(source_.begin(), source_.end(), '\n'));
    MarkdownBlockReader start(source_);
    std::vector<MarkdownBlock> read = start.read(std::min(linesPerStep, lines > 0 ? lines - 1 : 0));
    if (!start.atEnd()) {
        read.resize(std::min(read.size(), maxRows));
        blocks_ = std::move(read);
        blocksRead_ = blocks_.size();
    }
    source_.clear();
    readingAhead_ = true;
    std::string_view text = markdown;
    if (!owner) {
        auto copy = std::make_shared<const std::string>(markdown);
        text = *copy;
        owner = std::move(copy);
    }
    auto reading = std::make_shared<QueuedReading>();
    reading->text = text;
    reading->owner = std::move(owner);
    reading->cancel = readCancel_;
    reading->blocksRead = blocksReadOnQueue_;
    reading->done = [this, generation = readGeneration_, alive = std::weak_ptr<int>(alive_),
                     &scheduler = scheduler_](std::vector<MarkdownBlock> blocks, std::size_t total) {
        scheduler.post([this, alive, generation, blocks = std::move(blocks), total]() mutable {
            if (!alive.expired() && generation == readGeneration_) {
                takeRead(std::move(blocks), total);
            }
        });
    };
    SerialQueue& queue = *readQueue_;
    queue.async([&queue, reading] { readQueuedChunk(queue, reading); });
}

void BubbleMarkdownView::takeRead(std::vector<MarkdownBlock> blocks, std::size_t total) {
    readingAhead_ = false;
    // The rows of the start stay when the whole answer begins with their blocks (it does, unless an
    // escape sequence ran across the start's end).
    if (blocks.size() < blocks_.size() || !std::equal(blocks_.begin(), blocks_.end(), blocks.begin())) {
        step_.reset();
        clearRows();
    }
    blocks_ = std::move(blocks);
    blocksRead_ = total;
    if (!step_) {
        scheduleStep();
    }
}

void BubbleMarkdownView::step(Scheduler::Duration budget) {
    step_.reset();
    if (reader_) {
        std::vector<MarkdownBlock> read = reader_->read(linesPerStep);
        blocksRead_ += read.size();
        for (MarkdownBlock& block : read) {
            if (blocks_.size() == maxRows) {
                break;  // counted, not kept
            }
            blocks_.push_back(std::move(block));
        }
        if (reader_->atEnd()) {
            reader_.reset();
        }
    }
    // The slice ends before a row that would take it past its budget, judged by the costliest row
    // so far: the time spent before a check is what holds the window.
    const auto started = scheduler_.now();
    Scheduler::Duration costliest{};
    const std::size_t until = std::min(blocks_.size(), rowsBuilt_ + rowsPerStep);
    while (rowsBuilt_ < until) {
        const auto before = scheduler_.now();
        addRow(blocks_[rowsBuilt_++]);
        const auto now = scheduler_.now();
        costliest = std::max(costliest, now - before);
        if (now - started + costliest >= budget) {
            break;
        }
    }
    if (!reader_ && rowsBuilt_ == blocks_.size()) {
        if (!readingAhead_) {
            finish();
        }
        return;
    }
    scheduleStep();
}

void BubbleMarkdownView::scheduleStep() {
    step_ = scheduler_.schedule(Scheduler::Duration::zero(), [this] {
        const std::size_t before = rowsBuilt_;
        step(stepBudget);
        if (rowsBuilt_ != before || isComplete()) {
            updateGeometry();
            if (onHeightChanged) {
                onHeightChanged();
            }
        }
    });
}

void BubbleMarkdownView::addRow(const MarkdownBlock& block) {
    if (block.kind != MarkdownBlock::Kind::codeBlock) {
        auto row = makeRow(block);
        row->setParent(this);
        QWidget* added = row.get();
        rows_.push_back(std::move(row));
        append(added);
        return;
    }
    auto card = earlierCards_.contains(block.id) ? std::move(earlierCards_[block.id]) : nullptr;
    earlierCards_.erase(block.id);
    if (card) {
        card->setBlock(block.language(), block.code());
    } else {
        card = std::make_unique<MarkdownCodeBlockCard>(
            block.language(), block.code(), isDarkScheme_, colors_.accent,
            [this, id = block.id] {
                const auto* shown = codeCard(id);
                return shown != nullptr && onCopyCode_ && onCopyCode_(shown->code());
            },
            scheduler_, this);
    }
    QWidget* added = card.get();
    codeCards_[block.id] = std::move(card);
    append(added);
}

void BubbleMarkdownView::finish() {
    earlierCards_.clear();
    if (blocks_.empty()) {
        auto empty = markdownTextLabel(emptyText().toHtmlEscaped().toStdString(), glimmetSystemFont(13.5),
                                       colors_.muted, 100);
        empty->setTextInteractionFlags(Qt::NoTextInteraction);
        empty->setParent(this);
        QWidget* added = empty.get();
        rows_.push_back(std::move(empty));
        append(added);
    } else if (blocksRead_ > blocks_.size()) {
        const QString note = QString::fromStdString(L("仅显示前 %1 段（共 %2 段），复制可得到完整内容"))
                                 .arg(blocks_.size())
                                 .arg(blocksRead_);
        cutNote_ =
            markdownTextLabel(note.toHtmlEscaped().toStdString(), glimmetSystemFont(12), colors_.muted, 100);
        cutNote_->setObjectName(QStringLiteral("markdownCutNote"));
        cutNote_->setTextInteractionFlags(Qt::NoTextInteraction);
        cutNote_->setParent(this);
        append(cutNote_.get());
    }
}

std::unique_ptr<QWidget> BubbleMarkdownView::makeRow(const MarkdownBlock& block) {
    using Kind = MarkdownBlock::Kind;
    const std::string html = inlineMarkdownHtml(block.text);
    switch (block.kind) {
        case Kind::heading: {
            const double points = block.level < 2 ? 15 : (block.level == 2 ? 14 : 13.5);
            auto label = markdownTextLabel(html, glimmetSystemFont(points, QFont::Bold), colors_.text,
                                           lineHeightPercent(points, 3));
            label->setContentsMargins(0, 2, 0, 0);
            return label;
        }
        case Kind::paragraph:
            return markdownTextLabel(html, glimmetSystemFont(13.5), colors_.text,
                                     lineHeightPercent(13.5, 4.5));
        case Kind::bulletItem: {
            auto row = std::make_unique<MarkdownRow>();
            row->layout = std::make_unique<QHBoxLayout>();
            row->layout->setContentsMargins(0, 0, 0, 0);
            row->layout->setSpacing(6);
            const bool bullet = block.marker() == "•";
            auto marker = std::make_unique<QLabel>(QString::fromStdString(block.marker()));
            marker->setTextFormat(Qt::PlainText);
            marker->setFont(glimmetMonospacedFont(bullet ? 13 : 12, QFont::DemiBold));
            marker->setAlignment(Qt::AlignRight | Qt::AlignTop);
            marker->setMinimumWidth(14);
            marker->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
            QPalette palette = marker->palette();
            palette.setColor(QPalette::WindowText, colors_.accent);
            marker->setPalette(palette);
            // Both texts start at the row's top; the marker's line box is no taller than the text's.
            const double offset = std::max(0.0, (QFontMetricsF(glimmetSystemFont(13.5)).ascent() -
                                                 QFontMetricsF(marker->font()).ascent()));
            marker->setContentsMargins(0, static_cast<int>(std::lround(offset)), 0, 0);
            auto text =
                markdownTextLabel(html, glimmetSystemFont(13.5), colors_.text, lineHeightPercent(13.5, 4));
            row->layout->addWidget(marker.get(), 0, Qt::AlignTop);
            row->layout->addWidget(text.get(), 1);
            row->setLayout(row->layout.get());
            row->parts.push_back(std::move(marker));
            row->parts.push_back(std::move(text));
            return row;
        }
        case Kind::blockquote: {
            auto row = std::make_unique<MarkdownRow>();
            row->layout = std::make_unique<QHBoxLayout>();
            row->layout->setContentsMargins(0, 2, 0, 2);
            row->layout->setSpacing(8);
            QColor barColor = colors_.accent;
            barColor.setAlphaF(barColor.alphaF() * 0.65f);
            auto bar = std::make_unique<MarkdownRule>(barColor, 1.5);
            bar->setFixedWidth(3);  // 2.5 points, on whole pixels
            bar->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
            auto text =
                markdownTextLabel(html, glimmetSystemFont(13), colors_.muted, lineHeightPercent(13, 4));
            row->layout->addWidget(bar.get());
            row->layout->addWidget(text.get(), 1);
            row->setLayout(row->layout.get());
            row->parts.push_back(std::move(bar));
            row->parts.push_back(std::move(text));
            return row;
        }
        case Kind::divider: {
            auto row = std::make_unique<MarkdownRow>();
            row->layout = std::make_unique<QVBoxLayout>();
            row->layout->setContentsMargins(0, 3, 0, 3);
            QColor lineColor = colors_.muted;
            lineColor.setAlphaF(lineColor.alphaF() * 0.22f);
            auto line = std::make_unique<MarkdownRule>(lineColor, 0);
            line->setFixedHeight(1);
            row->layout->addWidget(line.get());
            row->setLayout(row->layout.get());
            row->parts.push_back(std::move(line));
            return row;
        }
        case Kind::codeBlock:
            break;
    }
    return std::make_unique<QWidget>();
}

}  // namespace glimmet
