#include "app/panels/ResultBubblePanel.h"

#include <QVariantAnimation>
#include <cmath>

#include "app/panels/BubbleBodyTextLayout.h"

namespace glimmet {

ResultBubblePanel::ResultBubblePanel(ResultBubbleViewModel& model, BubbleSpeechController& speech,
                                     ResultBubbleActions actions, Scheduler& scheduler,
                                     Pasteboard& pasteboard, const UserDefaults& defaults,
                                     const ScreenList& screens, FloatingWindowSupport* windowSupport)
    : screens_(screens),
      windowSupport_(windowSupport),
      window_(std::make_unique<QWidget>(nullptr, Qt::Tool | Qt::FramelessWindowHint |
                                                     Qt::WindowStaysOnTopHint |
                                                     Qt::WindowDoesNotAcceptFocus)),
      card_(std::make_unique<ResultBubbleCardView>(model, speech, std::move(actions), scheduler, pasteboard,
                                                   defaults, window_.get())) {
    window_->setAttribute(Qt::WA_ShowWithoutActivating);
    window_->setAttribute(Qt::WA_TranslucentBackground);
    window_->setFocusPolicy(Qt::NoFocus);
    window_->setObjectName("GlimmetResultBubble");
    window_->setWindowTitle("Glimmet");
    card_->setDark(window_->palette().color(QPalette::Window).lightness() < 128);
    card_->onPresentationProgressChanged = [this] { applyOpacity(); };
    applyOpacity();
}

std::unique_ptr<ResultBubblePanelController> ResultBubblePanel::makeController(
    Scheduler& scheduler, const ScreenList& screens, SpeechSynthesizer& synthesizer, Pasteboard& pasteboard,
    const UserDefaults& defaults, FloatingWindowSupport* windowSupport,
    TranslationHostPlacement translationHost, const SystemAppearanceMonitor* appearance) {
    return std::make_unique<ResultBubblePanelController>(
        scheduler, screens, synthesizer,
        [&scheduler, &pasteboard, &defaults, &screens, windowSupport, appearance](
            ResultBubbleViewModel& model, BubbleSpeechController& speech, ResultBubbleActions actions) {
            auto panel = std::make_unique<ResultBubblePanel>(model, speech, std::move(actions), scheduler,
                                                             pasteboard, defaults, screens, windowSupport);
            if (appearance != nullptr) {
                panel->followAppearance(*appearance);
            }
            return panel;
        },
        &BubbleBodyTextLayout::measure, std::move(translationHost));
}

// The card goes first: it refers to the window as its parent.
ResultBubblePanel::~ResultBubblePanel() = default;

void ResultBubblePanel::followAppearance(const SystemAppearanceMonitor& monitor) {
    const auto apply = [this, &monitor] {
        card_->setDark(monitor.colorScheme() == SystemColorScheme::dark);
        card_->setReduceMotion(monitor.reduceMotion());
    };
    QObject::connect(&monitor, &SystemAppearanceMonitor::changed, window_.get(), apply);
    apply();
}

bool ResultBubblePanel::isVisible() const {
    return window_->isVisible();
}

void ResultBubblePanel::setFrame(const SelectionRect& frame) {
    frame_ = frame;
    // Our frames grow upwards from the primary screen's bottom; Qt's grow downwards.
    const SelectionRect qt = flippedRect(frame, screens_.primaryScreenHeight());
    const QRect geometry(static_cast<int>(std::lround(qt.x)), static_cast<int>(std::lround(qt.y)),
                         static_cast<int>(std::lround(qt.width)), static_cast<int>(std::lround(qt.height)));
    if (window_->geometry() != geometry) {
        window_->setGeometry(geometry);
    }
    if (card_->geometry() != QRect(QPoint(0, 0), geometry.size())) {
        card_->setGeometry(QRect(QPoint(0, 0), geometry.size()));
    }
}

void ResultBubblePanel::applyOpacity() {
    const double opacity = alpha_ * fadeFactor_ * card_->presentationProgress();
    if (window_->windowOpacity() != opacity) {
        window_->setWindowOpacity(opacity);
    }
}

void ResultBubblePanel::setAlpha(double alpha) {
    fade_.reset();
    fadeFactor_ = 1;
    alpha_ = alpha;
    applyOpacity();
}

void ResultBubblePanel::startFadeOut(double seconds) {
    // Only a look: the controller's own timer ends the dismissal. Needs a compositor.
    alpha_ = 0;
    fade_ = std::make_unique<QVariantAnimation>();
    fade_->setStartValue(1.0);
    fade_->setEndValue(0.0);
    fade_->setDuration(static_cast<int>(seconds * 1000));
    fade_->setEasingCurve(QEasingCurve::OutCubic);
    QObject::connect(fade_.get(), &QVariantAnimation::valueChanged, window_.get(),
                     [this](const QVariant& value) {
                         fadeFactor_ = value.toDouble();
                         window_->setWindowOpacity(fadeFactor_ * card_->presentationProgress());
                     });
    fade_->start();
}

void ResultBubblePanel::cancelFade() {
    fade_.reset();
    fadeFactor_ = 1;
    alpha_ = 1;
    applyOpacity();
}

void ResultBubblePanel::setIgnoresMouseEvents(bool ignores) {
    if (ignores != ignoresMouse_) {
        ignoresMouse_ = ignores;
        window_->setAttribute(Qt::WA_TransparentForMouseEvents, ignores);
    }
}

void ResultBubblePanel::orderFront() {
    if (!prepared_) {
        prepared_ = true;
        if (windowSupport_ != nullptr) {
            windowSupport_->prepareFloatingWindow(static_cast<std::uint64_t>(window_->winId()));
        }
    }
    if (!window_->isVisible()) {
        window_->show();
    }
    window_->raise();
}

void ResultBubblePanel::orderOut() {
    fade_.reset();
    if (window_->isVisible()) {
        window_->hide();
    }
}

PanelContentSize ResultBubblePanel::fittingContentSize() {
    const QSize size = card_->fittingSize();
    return {static_cast<double>(size.width()), static_cast<double>(size.height())};
}

}  // namespace glimmet
