/*
 * Shows a result's status dot, title, subtitle, engine name and menu chip in one row, moving the
 * engine name to a second line when it would be cut. setInputs feeds rebuild, which styles the
 * children, stores the full texts and calls layoutRow; a resize calls layoutRow again. planRow
 * does the width arithmetic for both the size hints and the placement, so the two follow the same
 * rules. The full texts are kept apart from the labels because a label may hold an elided form.
 * Clicking the chip builds a menu whose rows report the choice through callbacks.
 */
#include "app/panels/BubbleHeaderView.h"

#include <QFontMetrics>
#include <QLabel>
#include <QMenu>
#include <algorithm>
#include <cmath>

#include "app/localization/Localization.h"
#include "app/models/TargetLanguageOption.h"
#include "app/panels/BubbleChromePalette.h"
#include "app/panels/BubbleHeaderStatusDot.h"
#include "app/panels/BubbleMenuChip.h"
#include "app/ui/GlimmetFonts.h"
#include "core/support/Enumeration.h"
#include "core/text/DrawableText.h"

namespace glimmet {
namespace {

// Only A to Z change; other bytes, including those of UTF-8 sequences, pass through, and the
// result does not depend on the locale. "zh-Hans" becomes "zh-hans".
std::string lowerAscii(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    });
    return out;
}

// One line, drawn without escapes; the widget elides what does not fit.
QString headerLine(const std::string& text) {
    QString line = QString::fromStdString(drawableText(text));
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    line.replace(QLatin1Char('\t'), QLatin1Char(' '));
    return line;
}

// The row: groups spaced 8 around a spacer of at least 4; inside a group, 5.
constexpr int headerGroupGap = 8 + 4 + 8;
constexpr int headerItemSpacing = 5;
// Applied on each side of the engine name, both as the label's margin and in the width sums, which
// have to agree.
constexpr int headerTagPadding = 7;
// Between the row and an engine's name on a line of its own.
constexpr int headerLineGap = 4;
// The engine's name keeps at least this share of a crowded row.
constexpr double headerTagShare = 0.25;

// Takes the text separately because the label may currently show an elided one. The label's font
// must be set beforehand, as the measure depends on it. Margins are not included.
int headerTextWidth(const QLabel& label, const QString& text) {
    return text.isEmpty() ? 0 : label.fontMetrics().horizontalAdvance(text);
}

// The first word of `text` with an ellipsis after it: the least of a text worth showing.
double firstWordWidth(const QLabel& label, const QString& text) {
    const qsizetype space = text.indexOf(QLatin1Char(' '));
    const QString word = space < 0 ? text : text.left(space);
    return label.fontMetrics().horizontalAdvance(word + QChar(0x2026));
}

// The width is rounded down, so 40.7 gives 40 pixels of room and the text never counts on a
// fraction it does not have.
QString headerElided(const QLabel& label, const QString& text, double width) {
    const int room = static_cast<int>(std::floor(width));
    if (headerTextWidth(label, text) <= room) {
        return text;
    }
    return BubbleHeaderView::elidedAtWord(label.fontMetrics(), text, room);
}

// Starts from the label's present palette so that its other roles survive.
void styleHeaderLabel(QLabel& label, const QFont& font, const QColor& color) {
    label.setFont(font);
    QPalette palette = label.palette();
    palette.setColor(QPalette::WindowText, color);
    label.setPalette(palette);
}

}  // namespace

BubbleHeaderView::BubbleHeaderView(Scheduler& scheduler, const UserDefaults& defaults, QWidget* parent)
    : QWidget(parent),
      defaults_(defaults),
      dot_(std::make_unique<BubbleHeaderStatusDot>(scheduler, this)),
      title_(std::make_unique<QLabel>(this)),
      middleDot_(std::make_unique<QLabel>(this)),
      subtitle_(std::make_unique<QLabel>(this)),
      engineTag_(std::make_unique<QLabel>(this)),
      chip_(std::make_unique<BubbleMenuChip>(this)) {
    for (QLabel* label : {title_.get(), middleDot_.get(), subtitle_.get(), engineTag_.get()}) {
        // Titles and names come in from outside; plain text keeps Qt from reading something like
        // "<b>" as markup.
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(false);
    }
    engineTag_->setContentsMargins(headerTagPadding, 3, headerTagPadding, 3);
    engineTag_->setAlignment(Qt::AlignCenter);
    // Without this the label would not paint the Window colour that rebuild sets as the tag's
    // background.
    engineTag_->setAutoFillBackground(true);
    // The fixed vertical policy makes sizeHint's height binding, so the second line gets room only
    // through that hint.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    middleDot_->setText(QString::fromStdString(L("·")));
    QObject::connect(chip_.get(), &QAbstractButton::clicked, this, [this] { openMenu(); });
    // Fills the view for the default inputs, which setInputs would otherwise skip as unchanged.
    rebuild();
}

BubbleHeaderView::~BubbleHeaderView() = default;

void BubbleHeaderView::setInputs(const Inputs& inputs) {
    if (inputs == inputs_) {
        return;
    }
    inputs_ = inputs;
    rebuild();
}

// Order matters: fonts, full texts and the chip's visibility and label must all be set before
// layoutRow, because planRow measures with them.
void BubbleHeaderView::rebuild() {
    ++rebuildCount_;
    const BubbleChromePalette palette = BubbleChromePalette::forScheme(inputs_.isDark);
    dot_->setPulsing(inputs_.isLoading);

    styleHeaderLabel(*title_, glimmetSystemFont(12, QFont::Bold), palette.titleTint);
    fullTitle_ = headerLine(inputs_.title);

    const bool hasSubtitle = !inputs_.subtitle.empty();
    styleHeaderLabel(*middleDot_, glimmetSystemFont(11.5, QFont::DemiBold), palette.muted);
    styleHeaderLabel(*subtitle_, glimmetSystemFont(11.5, QFont::Medium), palette.muted);
    fullSubtitle_ = headerLine(inputs_.subtitle);
    // A first setting only: layoutRow hides this dot again if it drops the title.
    middleDot_->setVisible(hasSubtitle);
    subtitle_->setVisible(hasSubtitle);

    styleHeaderLabel(*engineTag_, glimmetMonospacedFont(10.5, QFont::DemiBold), palette.titleTint);
    QPalette tagPalette = engineTag_->palette();
    tagPalette.setColor(QPalette::Window, palette.tagBackground);
    engineTag_->setPalette(tagPalette);
    fullEngineTag_ = headerLine(inputs_.engineTag);
    engineTag_->setVisible(!inputs_.engineTag.empty());

    // These are the two kinds for which makeMenu adds rows; a chip for another kind would open
    // nothing.
    const bool hasMenu =
        inputs_.kind == BubbleContentKind::translation || inputs_.kind == BubbleContentKind::polish;
    chip_->setVisible(hasMenu);
    if (inputs_.kind == BubbleContentKind::translation) {
        chip_->setLook(
            {"globe", palette.quietButtonForeground, palette.quietButtonBackground, palette.hairline});
        chip_->setText(QString::fromStdString(
            TargetLanguageOption::shortLabelFor(inputs_.targetLanguageCode, isChineseUI(defaults_))));
        chip_->setAccessibleName(QString::fromStdString(L("切换目标语言")));
    } else if (inputs_.kind == BubbleContentKind::polish) {
        const bool chinese = isChineseUI(defaults_);
        chip_->setLook({"wand.and.stars", palette.quietButtonForeground, palette.quietButtonBackground,
                        palette.hairline});
        chip_->setText(QString::fromStdString(polishChipText(inputs_.polishStyle, chinese)));
        chip_->setAccessibleName(chinese ? QStringLiteral("切换润色风格")
                                         : QStringLiteral("Switch Polish Style"));
    }
    chip_->updateGeometry();
    layoutRow();
    // The texts or the number of lines may have changed, so the parent layout must fetch the hints
    // again.
    updateGeometry();
}

// Tries shorter and shorter runs of words: "the quick brown" becomes "the quick…", then "the…".
// Text without spaces, as Chinese often is, goes straight to the cut by characters at the end.
QString BubbleHeaderView::elidedAtWord(const QFontMetrics& metrics, const QString& text, int width) {
    if (metrics.horizontalAdvance(text) <= width) {
        return text;
    }
    const QString ellipsis(QChar(0x2026));
    // The longest run of whole words (parted by spaces) that leaves room for the ellipsis.
    for (qsizetype end = text.lastIndexOf(QLatin1Char(' ')); end > 0;
         end = text.lastIndexOf(QLatin1Char(' '), end - 1)) {
        // Trimming drops extra spaces before the ellipsis when words are parted by more than one.
        // Text that starts with spaces can leave nothing here, hence the check for empty.
        const QString words = text.left(end).trimmed();
        if (!words.isEmpty() && metrics.horizontalAdvance(words + ellipsis) <= width) {
            return words + ellipsis;
        }
    }
    // Not even its first word fits.
    return metrics.elidedText(text, Qt::ElideRight, width);
}

// Shares the budget, which covers text only, with gaps and padding already taken off. For ideals
// of title 60, subtitle 90 and engine 40, a budget of 160 gives 30, 90 and 40. A budget of 100
// gives 0, 75 and 25, the engine name being held to its quarter.
BubbleHeaderView::TextWidths BubbleHeaderView::fitTexts(const TextWidths& ideal, double budget) {
    // In a very narrow row the fixed parts exceed the width and the budget arrives negative; it
    // then counts as zero.
    budget = std::max(0.0, budget);
    if (ideal.title + ideal.subtitle + ideal.engineTag <= budget) {
        return ideal;
    }
    // The language pair is served first, whole where it can be, leaving the engine's name at least
    // a quarter of the row; the engine's name takes what it needs of the rest; the title gives way
    // first.
    TextWidths fitted;
    fitted.subtitle =
        std::clamp(budget - std::min(ideal.engineTag, budget * headerTagShare), 0.0, ideal.subtitle);
    fitted.engineTag = std::clamp(budget - fitted.subtitle, 0.0, ideal.engineTag);
    fitted.title = std::clamp(budget - fitted.subtitle - fitted.engineTag, 0.0, ideal.title);
    return fitted;
}

// The width is what the full texts would need on one line, whatever is elided or dropped now, so
// the header can ask for its space back. The height comes from minimumSizeHint, which knows about
// the second line.
QSize BubbleHeaderView::sizeHint() const {
    int width = dot_->sizeHint().width() + headerItemSpacing + headerTextWidth(*title_, fullTitle_);
    if (!inputs_.subtitle.empty()) {
        width += 2 * headerItemSpacing + middleDot_->sizeHint().width() +
                 headerTextWidth(*subtitle_, fullSubtitle_);
    }
    width += headerGroupGap;
    if (!inputs_.engineTag.empty()) {
        width += headerTextWidth(*engineTag_, fullEngineTag_) + 2 * headerTagPadding;
    }
    if (chip_->isVisibleTo(this)) {
        width += (inputs_.engineTag.empty() ? 0 : headerItemSpacing) + chip_->sizeHint().width();
    }
    return {width, minimumSizeHint().height()};
}

// Measures the children whether or not they are shown, so the row does not change height merely
// because the subtitle or chip is hidden.
int BubbleHeaderView::oneLineHeight() const {
    int height = dot_->sizeHint().height();
    for (const QWidget* child :
         {static_cast<const QWidget*>(title_.get()), static_cast<const QWidget*>(subtitle_.get()),
          static_cast<const QWidget*>(engineTag_.get()), static_cast<const QWidget*>(chip_.get())}) {
        height = std::max(height, child->sizeHint().height());
    }
    return height;
}

// A minimum width of 0 lets the bubble be narrower than the texts, which then elide. The height
// depends on the width through planRow.
QSize BubbleHeaderView::minimumSizeHint() const {
    const int line = oneLineHeight();
    if (planRow(layoutWidth()).tagOnItsOwnLine) {
        return {0, line + headerLineGap + engineTag_->sizeHint().height()};
    }
    return {0, line};
}

// Before the first layout width() may not be the final one, so a maximum set by the owner is
// preferred; QWIDGETSIZE_MAX is Qt's value for no maximum. layoutRow plans with width() itself, so
// hints and placement agree when the header is as wide as its maximum.
int BubbleHeaderView::layoutWidth() const {
    return maximumWidth() < QWIDGETSIZE_MAX ? maximumWidth() : width();
}

void BubbleHeaderView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutRow();
}

// Decides without touching any widget, which lets the const size hints and queries use it too. It
// reads the chip's visibility and the full texts, so those must be current.
BubbleHeaderView::RowPlan BubbleHeaderView::planRow(int rowWidth) const {
    const bool hasSubtitle = !inputs_.subtitle.empty();
    const bool hasTag = !inputs_.engineTag.empty();
    const bool hasChip = chip_->isVisibleTo(this);
    const int middleDotWidth = hasSubtitle ? middleDot_->sizeHint().width() : 0;
    const int chipWidth = hasChip ? chip_->sizeHint().width() : 0;

    // What the row spends whatever the texts say. With an 11 wide dot and a 60 wide chip this is
    // 11 + 5 + 20 + 60 = 96; a subtitle with a 4 wide middle dot adds 14.
    double fixed = dot_->sizeHint().width() + headerItemSpacing + headerGroupGap + chipWidth;
    if (hasSubtitle) {
        fixed += 2 * headerItemSpacing + middleDotWidth;
    }
    // Kept apart from the fixed part because it no longer burdens the row once the engine name
    // moves down. With a chip beside it this is 14 + 5 = 19.
    const double tagFixed = hasTag ? 2 * headerTagPadding + (hasChip ? headerItemSpacing : 0) : 0;
    TextWidths ideal{static_cast<double>(headerTextWidth(*title_, fullTitle_)),
                     hasSubtitle ? static_cast<double>(headerTextWidth(*subtitle_, fullSubtitle_)) : 0,
                     hasTag ? static_cast<double>(headerTextWidth(*engineTag_, fullEngineTag_)) : 0};
    // A title left less than its first word goes, with the dot before the pair: the pair and the
    // engine's name say more than a letter of it would.
    const auto fit = [&](TextWidths wanted, double budget) {
        RowPlan plan;
        plan.fitted = fitTexts(wanted, budget);
        // Both tests are needed: a short title that fits whole is narrower than its first word
        // plus an ellipsis, yet must stay. Without a subtitle the title is never dropped, since
        // the row would say too little.
        plan.dropsTitle = hasSubtitle && plan.fitted.title < wanted.title &&
                          plan.fitted.title < firstWordWidth(*title_, fullTitle_);
        if (plan.dropsTitle) {
            wanted.title = 0;
            // Dropping the title also frees the middle dot and the gaps on both sides of it, so
            // the remaining texts are fitted again with that much more.
            plan.fitted = fitTexts(wanted, budget + 2 * headerItemSpacing + middleDotWidth);
        }
        return plan;
    };
    RowPlan plan = fit(ideal, rowWidth - fixed - tagFixed);
    // Everything fits beside the engine name, or only the title and subtitle were cut, so one line
    // is enough.
    if (!hasTag || plan.fitted.engineTag >= ideal.engineTag) {
        return plan;
    }
    // The engine's name would be cut: it takes a line of its own, as wide as the row.
    TextWidths firstLine = ideal;
    firstLine.engineTag = 0;
    plan = fit(firstLine, rowWidth - fixed);
    // Replaces the 0 that the first line's fit returned. In a row 120 wide the name gets at most
    // 106, and an even longer one is elided there.
    plan.fitted.engineTag = std::clamp(rowWidth - 2.0 * headerTagPadding, 0.0, ideal.engineTag);
    plan.tagOnItsOwnLine = true;
    return plan;
}

// Applies the plan for the actual width: visibility first, then elided texts, then geometry,
// because the shown widths are measured from the labels' new texts.
void BubbleHeaderView::layoutRow() {
    const bool hasSubtitle = !inputs_.subtitle.empty();
    const bool hasTag = !inputs_.engineTag.empty();
    const bool hasChip = chip_->isVisibleTo(this);
    const QSize dotSize = dot_->sizeHint();
    const int middleDotWidth = hasSubtitle ? middleDot_->sizeHint().width() : 0;
    const int chipWidth = hasChip ? chip_->sizeHint().width() : 0;
    const RowPlan plan = planRow(width());
    const TextWidths& fitted = plan.fitted;
    const bool dropsTitle = plan.dropsTitle;
    // Set on each pass in both directions, so a title dropped in a narrow row returns when the row
    // widens.
    title_->setVisible(!dropsTitle);
    middleDot_->setVisible(hasSubtitle && !dropsTitle);

    title_->setText(headerElided(*title_, fullTitle_, fitted.title));
    subtitle_->setText(headerElided(*subtitle_, fullSubtitle_, fitted.subtitle));
    engineTag_->setText(headerElided(*engineTag_, fullEngineTag_, fitted.engineTag));

    const int rowHeight = oneLineHeight();
    // Centres a child vertically in the first line and returns its right edge, so calls can be
    // chained. A child 14 high in a row of 22 sits at y 4.
    const auto place = [rowHeight](QWidget& child, int x, int childWidth) {
        const int childHeight = child.sizeHint().height();
        child.setGeometry(x, (rowHeight - childHeight) / 2, childWidth, childHeight);
        return x + childWidth;
    };
    // Each text takes the width of what it shows, so an elided title leaves no gap before the dot.
    const auto shownWidth = [](const QLabel& label, double fittedWidth) {
        // If 80 was granted but the elided text measures 52, the label gets 52. The granted width
        // is rounded up so that a fraction does not clip a text that fits.
        return std::min(static_cast<int>(std::ceil(fittedWidth)), headerTextWidth(label, label.text()));
    };
    int x = place(*dot_, 0, dotSize.width()) + headerItemSpacing;
    if (dropsTitle) {
        place(*subtitle_, x, shownWidth(*subtitle_, fitted.subtitle));
    } else {
        x = place(*title_, x, shownWidth(*title_, fitted.title));
        if (hasSubtitle) {
            x = place(*middleDot_, x + headerItemSpacing, middleDotWidth);
            place(*subtitle_, x + headerItemSpacing, shownWidth(*subtitle_, fitted.subtitle));
        }
    }
    // The right group sits at the row's end; an engine's name of its own line at the second's.
    int right = width();
    if (hasChip) {
        right -= chipWidth;
        place(*chip_, right, chipWidth);
        // Leaves the gap between chip and engine name; without a chip the name ends flush with the
        // row.
        right -= headerItemSpacing;
    }
    if (hasTag) {
        const int tagWidth = shownWidth(*engineTag_, fitted.engineTag) + 2 * headerTagPadding;
        if (plan.tagOnItsOwnLine) {
            const int tagHeight = engineTag_->sizeHint().height();
            // On the second line the chip is not in the way, so the name aligns with the header's
            // own right edge instead of with right.
            engineTag_->setGeometry(width() - tagWidth, rowHeight + headerLineGap, tagWidth, tagHeight);
        } else {
            place(*engineTag_, right - tagWidth, tagWidth);
        }
    }
}

// Null when the current kind has no menu. The header keeps ownership of the chip.
BubbleMenuChip* BubbleHeaderView::menuChip() const {
    return chip_->isVisibleTo(this) ? chip_.get() : nullptr;
}

QString BubbleHeaderView::titleText() const {
    return fullTitle_;
}
QString BubbleHeaderView::subtitleText() const {
    return fullSubtitle_;
}
// Empty when the title was dropped for lack of room, although titleText still returns it in full.
QString BubbleHeaderView::shownTitle() const {
    return title_->isVisibleTo(this) ? title_->text() : QString();
}
QString BubbleHeaderView::shownSubtitle() const {
    return subtitle_->text();
}
QString BubbleHeaderView::shownEngineTag() const {
    return engineTag_->text();
}
bool BubbleHeaderView::showsEngineTagOnItsOwnLine() const {
    // Planned with width(), as layoutRow does, so the answer matches the placement on screen.
    return showsEngineTag() && planRow(width()).tagOnItsOwnLine;
}

bool BubbleHeaderView::showsSubtitle() const {
    return subtitle_->isVisibleTo(this);
}
bool BubbleHeaderView::showsEngineTag() const {
    return engineTag_->isVisibleTo(this);
}

bool BubbleHeaderView::isChineseUI(const UserDefaults& defaults) {
    // A language that was never set reads as zh-Hans.
    return isChineseLanguage(defaults.string("glimmet.language").value_or("zh-Hans"));
}

std::string BubbleHeaderView::polishChipText(std::optional<PolishStyle> style, bool isChineseUI) {
    if (!style) {
        return isChineseUI ? "风格" : "Style";
    }
    return std::string(displayName(*style, isChineseUI));
}

// Matches by prefix without regard to case, so "zh-Hans-CN" marks the row "zh-Hans". It does not
// work the other way: the code "zh" leaves that row unmarked. With no code, no row is marked.
bool BubbleHeaderView::isLanguageRowMarked(const std::optional<std::string>& code, std::string_view rowCode) {
    if (!code) {
        return false;
    }
    return lowerAscii(*code).starts_with(lowerAscii(rowCode));
}

// Builds the rows afresh from inputs_, so the marks are current at each opening. For kinds without
// a menu the result has no rows. Choosing a row only runs the callback; inputs_ stays as it is
// until the owner sends new ones.
std::unique_ptr<QMenu> BubbleHeaderView::makeMenu() {
    // A child of the header: a window of the bubble, which closes with it.
    auto menu = std::make_unique<QMenu>(this);
    menu->setObjectName(QStringLiteral("bubbleHeaderMenu"));
    if (inputs_.kind == BubbleContentKind::translation) {
        for (const TargetLanguageOption& option : TargetLanguageOption::all()) {
            QAction* row = menu->addAction(
                QString::fromUtf8(option.label.data(), static_cast<qsizetype>(option.label.size())));
            row->setCheckable(true);
            row->setChecked(isLanguageRowMarked(inputs_.targetLanguageCode, option.code));
            // The handler runs long after this loop, so it captures a string of its own.
            const std::string code(option.code);
            // triggered reports a choice by the user; setChecked above does not emit it, so
            // marking a row starts no translation.
            QObject::connect(row, &QAction::triggered, this, [this, code] {
                if (onRetranslate_) {
                    onRetranslate_(code);
                }
            });
        }
    } else if (inputs_.kind == BubbleContentKind::polish) {
        const bool chinese = isChineseUI(defaults_);
        for (const PolishStyle style : allCases<PolishStyle>()) {
            const std::string_view name = displayName(style, chinese);
            QAction* row =
                menu->addAction(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
            row->setCheckable(true);
            // An unset style equals none of the cases, which leaves each row unmarked.
            row->setChecked(inputs_.polishStyle == style);
            QObject::connect(row, &QAction::triggered, this, [this, style] {
                if (onRepolish_) {
                    onRepolish_(style);
                }
            });
        }
    }
    return menu;
}

// popup returns at once while the menu stays open, so the menu has to live in a member. Opening
// again replaces the previous one.
void BubbleHeaderView::openMenu() {
    openMenu_ = makeMenu();
    if (!openMenu_->isEmpty()) {
        // Places the menu's top left corner at the chip's bottom left, in the screen coordinates
        // popup expects.
        openMenu_->popup(chip_->mapToGlobal(QPoint(0, chip_->height())));
    }
}

}  // namespace glimmet
