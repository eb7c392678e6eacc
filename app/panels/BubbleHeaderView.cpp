#include "app/panels/BubbleHeaderView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <algorithm>

#include "app/models/TargetLanguageOption.h"
#include "app/panels/BubbleChromePalette.h"
#include "app/panels/BubbleHeaderStatusDot.h"
#include "app/panels/BubbleMenuChip.h"
#include "app/ui/GlimmetFonts.h"
#include "app/ui/Localization.h"
#include "core/support/Enumeration.h"
#include "core/text/DrawableText.h"

namespace glimmet {
namespace {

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
      layout_(std::make_unique<QHBoxLayout>()),
      dot_(std::make_unique<BubbleHeaderStatusDot>(scheduler)),
      title_(std::make_unique<QLabel>()),
      middleDot_(std::make_unique<QLabel>()),
      subtitle_(std::make_unique<QLabel>()),
      engineTag_(std::make_unique<QLabel>()),
      chip_(std::make_unique<BubbleMenuChip>()) {
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(5);
    layout_->addWidget(dot_.get());
    layout_->addWidget(title_.get());
    layout_->addWidget(middleDot_.get());
    layout_->addWidget(subtitle_.get());
    layout_->addStretch(1);
    layout_->addSpacing(4);
    layout_->addWidget(engineTag_.get());
    layout_->addWidget(chip_.get());
    setLayout(layout_.get());
    for (QLabel* label : {title_.get(), middleDot_.get(), subtitle_.get(), engineTag_.get()}) {
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(false);
    }
    title_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    subtitle_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    engineTag_->setContentsMargins(7, 3, 7, 3);
    engineTag_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    chip_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    engineTag_->setAutoFillBackground(true);
    middleDot_->setText(QString::fromStdString(L("·")));
    QObject::connect(chip_.get(), &QAbstractButton::clicked, this, [this] { openMenu(); });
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

void BubbleHeaderView::rebuild() {
    ++rebuildCount_;
    const BubbleChromePalette palette = BubbleChromePalette::forScheme(inputs_.isDark);
    dot_->setPulsing(inputs_.isLoading);

    styleHeaderLabel(*title_, glimmetSystemFont(12, QFont::Bold), palette.titleTint);
    title_->setText(headerLine(inputs_.title));

    const bool hasSubtitle = !inputs_.subtitle.empty();
    styleHeaderLabel(*middleDot_, glimmetSystemFont(11.5, QFont::DemiBold), palette.muted);
    styleHeaderLabel(*subtitle_, glimmetSystemFont(11.5, QFont::Medium), palette.muted);
    subtitle_->setText(headerLine(inputs_.subtitle));
    middleDot_->setVisible(hasSubtitle);
    subtitle_->setVisible(hasSubtitle);

    styleHeaderLabel(*engineTag_, glimmetMonospacedFont(10.5, QFont::DemiBold), palette.titleTint);
    QPalette tagPalette = engineTag_->palette();
    tagPalette.setColor(QPalette::Window, palette.tagBackground);
    engineTag_->setPalette(tagPalette);
    engineTag_->setText(headerLine(inputs_.engineTag));
    engineTag_->setVisible(!inputs_.engineTag.empty());

    const bool hasMenu =
        inputs_.kind == BubbleContentKind::translation || inputs_.kind == BubbleContentKind::polish;
    chip_->setVisible(hasMenu);
    if (inputs_.kind == BubbleContentKind::translation) {
        chip_->setLook(
            {"globe", palette.quietButtonForeground, palette.quietButtonBackground, palette.hairline});
        chip_->setText(
            QString::fromStdString(TargetLanguageOption::shortLabelFor(inputs_.targetLanguageCode)));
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
}

BubbleMenuChip* BubbleHeaderView::menuChip() const {
    return chip_->isVisibleTo(this) ? chip_.get() : nullptr;
}

QString BubbleHeaderView::titleText() const {
    return title_->text();
}
QString BubbleHeaderView::subtitleText() const {
    return subtitle_->text();
}
bool BubbleHeaderView::showsSubtitle() const {
    return subtitle_->isVisibleTo(this) && middleDot_->isVisibleTo(this);
}
bool BubbleHeaderView::showsEngineTag() const {
    return engineTag_->isVisibleTo(this);
}

bool BubbleHeaderView::isChineseUI(const UserDefaults& defaults) {
    return isChineseLanguage(defaults.string("glimmet.language").value_or("zh-Hans"));
}

std::string BubbleHeaderView::polishChipText(std::optional<PolishStyle> style, bool isChineseUI) {
    if (!style) {
        return isChineseUI ? "风格" : "Style";
    }
    return std::string(displayName(*style, isChineseUI));
}

bool BubbleHeaderView::isLanguageRowMarked(const std::optional<std::string>& code, std::string_view rowCode) {
    if (!code) {
        return false;
    }
    return lowerAscii(*code).starts_with(lowerAscii(rowCode));
}

std::unique_ptr<QMenu> BubbleHeaderView::makeMenu() {
    auto menu = std::make_unique<QMenu>();
    if (inputs_.kind == BubbleContentKind::translation) {
        for (const TargetLanguageOption& option : TargetLanguageOption::all()) {
            QAction* row = menu->addAction(
                QString::fromUtf8(option.label.data(), static_cast<qsizetype>(option.label.size())));
            row->setCheckable(true);
            row->setChecked(isLanguageRowMarked(inputs_.targetLanguageCode, option.code));
            const std::string code(option.code);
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

void BubbleHeaderView::openMenu() {
    openMenu_ = makeMenu();
    if (!openMenu_->isEmpty()) {
        openMenu_->popup(chip_->mapToGlobal(QPoint(0, chip_->height())));
    }
}

}  // namespace glimmet
