/*
 * Lays out the four action buttons of a result under a divider and keeps their look in step with
 * two sources. Inputs arrive through setInputs, which rebuilds everything when they differ from
 * the last ones; the speech controller's speakingChanged signal restyles the speak button alone. A
 * click runs the matching callback in the stored actions and changes nothing in the view itself,
 * so new button states appear only once the owner passes new inputs or speech starts or stops. The
 * members own the widgets and layouts, while Qt's parent links exist beside that ownership.
 */
#include "app/panels/BubbleFooterView.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "app/localization/Localization.h"
#include "app/models/BubbleSpeechController.h"
#include "app/panels/BubbleChromePalette.h"
#include "app/panels/BubbleLabelButton.h"
#include "app/ui/FilledLine.h"
#include "app/ui/GlimmetFonts.h"

namespace glimmet {

// Members are destroyed in reverse order of declaration, so each button and rowLayout_ goes before
// row_ and leaves its child list in time. Declaring row_ after them would let Qt delete them as
// children first and the unique_ptrs a second time.
BubbleFooterView::BubbleFooterView(BubbleSpeechController& speech, Actions actions, QWidget* parent)
    : QWidget(parent),
      speech_(speech),
      actions_(std::move(actions)),
      layout_(std::make_unique<QVBoxLayout>()),
      divider_(std::make_unique<FilledLine>()),
      row_(std::make_unique<QWidget>()),
      rowLayout_(std::make_unique<QHBoxLayout>()),
      copy_(std::make_unique<BubbleLabelButton>()),
      replace_(std::make_unique<BubbleLabelButton>()),
      speak_(std::make_unique<BubbleLabelButton>()),
      close_(std::make_unique<BubbleLabelButton>()) {
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(10);
    layout_->addWidget(divider_.get());
    layout_->addWidget(row_.get());
    setLayout(layout_.get());
    rowLayout_->setContentsMargins(0, 0, 0, 0);
    rowLayout_->setSpacing(6);
    rowLayout_->addWidget(copy_.get());
    rowLayout_->addWidget(replace_.get());
    rowLayout_->addWidget(speak_.get());
    rowLayout_->addStretch(1);
    rowLayout_->addSpacing(4);
    rowLayout_->addWidget(close_.get());
    row_->setLayout(rowLayout_.get());
    for (BubbleLabelButton* button : {copy_.get(), replace_.get(), speak_.get(), close_.get()}) {
        button->setPressStyle(true);
        button->setFocusPolicy(Qt::NoFocus);
        // Longer labels (English) may not all fit the card's width: the buttons then give up some
        // side padding each instead of the first one being squeezed to its edges.
        button->setSizePolicy(QSizePolicy::Preferred, button->sizePolicy().verticalPolicy());
    }
    // An empty std::function throws when called, so an action the owner left unset makes its
    // button do nothing. The lambdas read actions_ through this at click time.
    const auto call = [](const std::function<void()>& action) {
        if (action) {
            action();
        }
    };
    QObject::connect(copy_.get(), &QAbstractButton::clicked, this, [this, call] { call(actions_.onCopy); });
    QObject::connect(replace_.get(), &QAbstractButton::clicked, this,
                     [this, call] { call(actions_.onReplace); });
    QObject::connect(speak_.get(), &QAbstractButton::clicked, this,
                     [this, call] { call(actions_.onToggleSpeak); });
    QObject::connect(close_.get(), &QAbstractButton::clicked, this,
                     [this, call] { call(actions_.onDismiss); });
    // Speech can start or stop without any change of inputs, so this path restyles one button and
    // leaves rebuildCount_ alone.
    QObject::connect(&speech_, &BubbleSpeechController::speakingChanged, this, [this] { restyleSpeak(); });
    // Styles the view for the default inputs. setInputs would return early if the first inputs
    // equalled those defaults, and the buttons would stay without text. The count is therefore
    // already 1 after construction.
    rebuild();
}

BubbleFooterView::~BubbleFooterView() = default;

void BubbleFooterView::setInputs(const Inputs& inputs) {
    if (inputs == inputs_) {
        return;
    }
    inputs_ = inputs;
    rebuild();
}

// isVisibleTo leaves the footer's own visibility out of account, so the answer is right even
// before the bubble is on screen.
bool BubbleFooterView::showsReplace() const {
    return replace_->isVisibleTo(this);
}

bool BubbleFooterView::showsSpeak() const {
    return speak_->isVisibleTo(this);
}

// The Chinese text doubles as the key that rebuild passes through L, so callers must localize the
// result before showing it. The copied state wins over the kind.
std::string BubbleFooterView::copyLabel(BubbleContentKind kind, bool copiedFeedbackActive) {
    if (copiedFeedbackActive) {
        return "已复制";
    }
    switch (kind) {
        case BubbleContentKind::translation:
            return "复制译文";
        case BubbleContentKind::polish:
            return "复制润色";
        case BubbleContentKind::aiAnswer:
            return "复制回答";
        case BubbleContentKind::colorSwatch:
            return "复制 HEX";
        case BubbleContentKind::qrCode:
            return "复制文本";
        case BubbleContentKind::textTransform:
            return "复制结果";
        case BubbleContentKind::dictionary:
        case BubbleContentKind::info:
            return "复制";
    }
    // Reached only for a value outside the enumerators. The switch has no default, which lets the
    // compiler warn when a new kind is left out.
    return "复制";
}

void BubbleFooterView::rebuild() {
    ++rebuildCount_;
    const BubbleChromePalette palette = BubbleChromePalette::forScheme(inputs_.isDark);
    divider_->setColor(palette.hairline);

    BubbleLabelButton::Look copyLook;
    copyLook.symbol = inputs_.copiedFeedbackActive ? "checkmark" : "doc.on.doc";
    copyLook.textFont = glimmetSystemFont(11.5, QFont::DemiBold);
    copyLook.foreground = BubbleBodyStyle::white();
    // The same teal either way; with nothing to copy its alpha drops from 1.0 to 0.45.
    copyLook.background = BubbleBodyStyle::rgb(38, 184, 171, inputs_.hasCopyableBody ? 1.0 : 0.45);
    copyLook.horizontalPadding = 11;
    copy_->setLook(copyLook);
    copy_->setText(QString::fromStdString(L(copyLabel(inputs_.kind, inputs_.copiedFeedbackActive))));
    copy_->setEnabled(inputs_.hasCopyableBody);
    // On the dark card the faded teal alone still reads as a live button.
    copy_->setDrawOpacity(inputs_.isDark && !inputs_.hasCopyableBody ? 0.5 : 1);

    BubbleLabelButton::Look replaceLook;
    replaceLook.textFont = glimmetSystemFont(11.5, QFont::Medium);
    replaceLook.foreground = palette.quietButtonForeground;
    replaceLook.background = palette.quietButtonBackground;
    replaceLook.horizontalPadding = 10;
    replace_->setLook(replaceLook);
    replace_->setText(QString::fromStdString(L("替换原文")));
    replace_->setEnabled(inputs_.hasCopyableBody);
    replace_->setDrawOpacity(inputs_.hasCopyableBody ? 1 : 0.5);
    replace_->setVisible(inputs_.canReplaceOriginal);

    // A swatch or a QR code offers no read-aloud button. Hiding the button also frees its place in
    // the row.
    speak_->setVisible(inputs_.kind != BubbleContentKind::colorSwatch &&
                       inputs_.kind != BubbleContentKind::qrCode);
    // The speak button depends on isDark and hasCopyableBody as well as on speech, so it must
    // follow new inputs too.
    restyleSpeak();

    BubbleLabelButton::Look closeLook;
    closeLook.textFont = glimmetSystemFont(11.5, QFont::Medium);
    closeLook.foreground = palette.muted;
    closeLook.background = palette.quietButtonBackground;
    closeLook.horizontalPadding = 9;
    close_->setLook(closeLook);
    close_->setText(QString::fromStdString(L("收起")));
}

// Runs from both rebuild and the speech signal, and so takes everything from inputs_ and the
// controller instead of from arguments.
void BubbleFooterView::restyleSpeak() {
    const BubbleChromePalette palette = BubbleChromePalette::forScheme(inputs_.isDark);
    const bool speaking = speech_.isSpeaking();
    BubbleLabelButton::Look look;
    look.symbol = speaking ? "stop.fill" : "speaker.wave.2.fill";
    look.textFont = glimmetSystemFont(11.5, QFont::Medium);
    look.foreground = speaking ? palette.titleTint : palette.quietButtonForeground;
    look.background = speaking ? palette.tagBackground : palette.quietButtonBackground;
    look.horizontalPadding = 10;
    // The look starts fresh on each call, so the border disappears by itself once speech stops.
    if (speaking) {
        look.border = BubbleBodyStyle::rgb(38, 184, 171, 0.5);
        look.borderWidth = 0.8;
    }
    speak_->setLook(look);
    speak_->setText(QString::fromStdString(L(speaking ? "停止" : "朗读")));
    // With no copyable body the button is still live while speech runs, then turns disabled at 0.5
    // opacity when it ends.
    const bool enabled = isSpeakEnabled(inputs_.hasCopyableBody, speaking);
    speak_->setEnabled(enabled);
    speak_->setDrawOpacity(enabled ? 1 : 0.5);
    // The label and symbol have just changed, so the layout has to ask for the button's size
    // again.
    speak_->updateGeometry();
}

}  // namespace glimmet
