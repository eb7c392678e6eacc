#include "app/panels/BubbleMarkdownView.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

#include "app/panels/MarkdownCodeBlockCard.h"
#include "app/ui/GlimmetFonts.h"
#include "app/ui/GlimmetPainting.h"
#include "app/ui/Localization.h"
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
                                       Scheduler& scheduler, QWidget* parent)
    : QWidget(parent),
      colors_(colors),
      isDarkScheme_(isDarkScheme),
      onCopyCode_(std::move(onCopyCode)),
      scheduler_(scheduler),
      layout_(std::make_unique<QVBoxLayout>()) {
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(7);
    layout_->setAlignment(Qt::AlignTop);
    setLayout(layout_.get());
    setMarkdown({});
}

BubbleMarkdownView::~BubbleMarkdownView() {
    // Rows first: they sit in the layout that the cards also share.
    rows_.clear();
    codeCards_.clear();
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
    for (int i = 0; i < layout_->count(); ++i) {
        if (QWidget* widget = layout_->itemAt(i)->widget()) {
            shown.push_back(widget);
        }
    }
    return shown;
}

void BubbleMarkdownView::setMarkdown(const std::string& markdown) {
    blocks_ = parseMarkdownBlocks(markdown);
    while (layout_->count() > 0) {
        // The layout's items only; the widgets are owned here.
        std::unique_ptr<QLayoutItem>(layout_->takeAt(0)).reset();
    }
    rows_.clear();
    // A code card survives when its block keeps its id.
    std::map<int, std::unique_ptr<MarkdownCodeBlockCard>> keptCards;
    for (const MarkdownBlock& block : blocks_) {
        if (block.kind != MarkdownBlock::Kind::codeBlock) {
            auto row = makeRow(block);
            layout_->addWidget(row.get());
            rows_.push_back(std::move(row));
            continue;
        }
        auto card = codeCards_.contains(block.id) ? std::move(codeCards_[block.id]) : nullptr;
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
        layout_->addWidget(card.get());
        keptCards[block.id] = std::move(card);
    }
    codeCards_ = std::move(keptCards);
    if (blocks_.empty()) {
        auto empty = markdownTextLabel(emptyText().toHtmlEscaped().toStdString(), glimmetSystemFont(13.5),
                                       colors_.muted, 100);
        empty->setTextInteractionFlags(Qt::NoTextInteraction);
        layout_->addWidget(empty.get());
        rows_.push_back(std::move(empty));
    }
    // Spare height goes below the last row, never between rows.
    layout_->addStretch(1);
    // A widget added to a shown parent stays hidden until the next turn of the event loop, and a
    // hidden one counts for nothing in the layout: measured now, the view would be sized without
    // its text and keep that size once the rows appear.
    for (QWidget* row : rows()) {
        row->show();
    }
    updateGeometry();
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
