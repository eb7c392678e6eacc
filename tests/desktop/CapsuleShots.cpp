// Screenshots of the capsule beside a selected word on a real X server, for a person to look at:
// every resolved skin and size with a Chinese and an English plan, the three display modes and the
// feedback marks, once without a compositor (the window cut to the capsule) and once with one (its
// shadow on the page). Each showing also leaves "at-map-…" pictures: the window's pixels as the
// server holds them right after the map, before this process has drawn, laid on the page where
// the window shows (in every look without a compositor, in the standard size with one). Run
// through scripts/capsule-shots.
#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QProcess>
#include <QScreen>
#include <QWidget>
#include <cstdio>
#include <memory>

#include "app/models/ActionCapsulePreviewModel.h"
#include "app/panels/CapsulePanel.h"
#include "app/panels/FloatingActionPanelController.h"
#include "app/platform/linux/QtScheduler.h"
#include "app/platform/linux/QtScreenList.h"
#include "app/platform/linux/X11FloatingWindowSupport.h"
#include "core/actions/ActionTitles.h"
#include "core/config/AppConfig.h"
#include "tests/desktop/ShotCompositor.h"
#include "tests/desktop/ShotKit.h"
// Last: it brings Xlib's macros.
#include "tests/desktop/ServerPixels.h"

namespace glimmet {
namespace {

// A page of text with one word selected, as another program would show it.
class SelectionPage final : public QWidget {
  public:
    SelectionPage() : QWidget(nullptr, Qt::FramelessWindowHint) {}

    void setDark(bool dark) {
        dark_ = dark;
        update();
    }
    QRect selection() const { return {330, 190, 92, 22}; }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), dark_ ? QColor(30, 32, 36) : QColor(250, 250, 248));
        p.fillRect(selection(), QColor(120, 170, 255, dark_ ? 150 : 110));
        p.setPen(dark_ ? QColor(220, 220, 220) : QColor(40, 40, 40));
        QFont font = p.font();
        font.setPixelSize(16);
        p.setFont(font);
        p.drawText(QRect(40, 190, 700, 22), Qt::AlignVCenter, "The quick brown fox jumps over the lazy dog");
        p.drawText(QRect(40, 160, 700, 22), Qt::AlignVCenter, "选中一个词，胶囊出现在它的旁边。");
    }

  private:
    bool dark_ = false;
};

ActionBarPlan englishPlan() {
    ActionBarPlan plan;
    plan.primaryActions = {
        ActionDescriptor("copy", ActionKind::copy, "Copy", std::nullopt, std::nullopt, false,
                         "Copy the selected text", ActionModifierHint{"⇧", "Copy as plain text"}),
        ActionDescriptor("search", ActionKind::search, "Search", std::nullopt, std::nullopt, false,
                         "Use Google"),
        ActionDescriptor("translate", ActionKind::translate, "Translate", std::nullopt, std::nullopt, true),
        ActionDescriptor("askAI", ActionKind::askAI, "Ask AI · ChatGPT", "Ask AI"),
    };
    ActionDescriptor swatch("colorPreview", ActionKind::colorPreview, "#26B8AB", std::nullopt, std::nullopt);
    swatch.payload = "#26B8AB";
    plan.primaryActions.push_back(swatch);
    plan.overflowActions = {ActionDescriptor("dictionary", ActionKind::dictionary, "Dictionary")};
    return plan;
}

int takeShots(const QString& folder, shots::ShotCompositor& compositor, bool composited) {
    QDir().mkpath(folder);
    QtScheduler scheduler;
    QtScreenList screens;
    X11FloatingWindowSupport windowSupport;
    CapsulePanel* capsule = nullptr;
    FloatingActionPanelController controller(
        scheduler, screens, [&](ActionCapsuleViewModel& model, CapsuleViewCallbacks callbacks) {
            auto panel = std::make_unique<CapsulePanel>(model, scheduler, screens, &windowSupport,
                                                        std::move(callbacks));
            panel->followCompositor(compositor.monitor());
            capsule = panel.get();
            return panel;
        });
    controller.prewarm(true);

    SelectionPage page;
    page.setGeometry(0, 0, 760, 420);
    page.show();
    shots::settle(300);
    const QRect word = page.selection().translated(page.geometry().topLeft());
    const SelectionRect anchor =
        flippedRect({double(word.x()), double(word.y()), double(word.width()), double(word.height())},
                    screens.primaryScreenHeight());

    int count = 0;
    const auto shot = [&](const QString& name, const ActionBarPlan& plan, CapsuleSkin skin, bool dark,
                          CapsuleSize size, CapsuleDisplayMode mode,
                          const std::function<void()>& before = {}) {
        page.setDark(dark);
        capsule->setDarkAppearance(dark);
        controller.dismiss(false);
        shots::settle(150);  // the page draws itself where the last capsule was
        const QPixmap pageAlone = QGuiApplication::primaryScreen()->grabWindow(0, 0, 0, 760, 420);
        controller.show(plan, anchor, skin, size, CapsulePosition::above, mode, std::nullopt, {}, {});
        // Read before this process turns its loop again: nothing of it has been drawn but the picture
        // that went with the map.
        const QImage atMap = rig::ServerPixels().of(capsule->window().winId());
        const QPoint at = capsule->window().geometry().topLeft();
        if (before) {
            before();
        }
        shots::settle(450);
        const QPixmap image = QGuiApplication::primaryScreen()->grabWindow(0, 0, 0, 760, 420);
        const QString suffix = shots::ShotCompositor::name(composited) + ".png";
        image.save(folder + "/" + name + "-" + suffix);
        ++count;
        if (!before && (!composited || size == CapsuleSize::standard)) {
            // Laid on as the server shows it (cut to the body) or as a compositor blends it.
            QImage first = pageAlone.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
            QPainter painter(&first);
            if (!composited) {
                painter.setClipRegion(capsule->window().mask().translated(at));
            }
            painter.drawImage(at, atMap);
            painter.end();
            first.save(folder + "/at-map-" + name + "-" + suffix);
            ++count;
        }
    };

    const ActionBarPlan chinese = ActionCapsulePreviewModel::defaultSamplePlan(true);
    struct Look {
        const char* name;
        CapsuleSkin skin;
        bool dark;
    };
    const Look looks[] = {{"deepNavy", CapsuleSkin::deepNavy, false},
                          {"porcelainLight", CapsuleSkin::porcelainLight, false},
                          {"liquidGlass-light", CapsuleSkin::liquidGlass, false},
                          {"liquidGlass-dark", CapsuleSkin::liquidGlass, true}};
    for (const Look& look : looks) {
        for (const CapsuleSize size : allCases<CapsuleSize>()) {
            const QString suffix = QString("%1-%2").arg(look.name).arg(QString::fromUtf8(rawValue(size)));
            shot("zh-" + suffix, chinese, look.skin, look.dark, size, CapsuleDisplayMode::iconAndText);
            shot("en-" + suffix, englishPlan(), look.skin, look.dark, size, CapsuleDisplayMode::iconAndText);
        }
    }
    for (const CapsuleDisplayMode mode : allCases<CapsuleDisplayMode>()) {
        shot(QString("mode-%1").arg(QString::fromUtf8(rawValue(mode))), chinese, CapsuleSkin::deepNavy, false,
             CapsuleSize::standard, mode);
    }
    using State = CapsuleActionFeedbackState;
    for (const State state : {State::loading, State::confirming, State::success, State::failure}) {
        shot(QString("state-%1").arg(QString::fromUtf8(rawValue(state))), englishPlan(),
             CapsuleSkin::porcelainLight, false, CapsuleSize::standard, CapsuleDisplayMode::iconAndText, [&] {
                 // Set as the controller does, so the window follows the wider buttons.
                 controller.setActionState("search", state);
                 controller.setActionState("translate", state == State::confirming ? State::idle : state);
             });
    }
    // Into Spanish: the translate button names the language the translation goes to.
    for (const bool zh : {true, false}) {
        AppConfig spanish;
        spanish.translate.targetLanguage = "es";
        const ActionBarPlan plan{
            {ActionTitles::fixed(ActionTitles::FixedAction::copy, zh),
             ActionTitles::translate(ActionTitles::translateTarget(spanish.translate, false), false, zh),
             ActionTitles::fixed(ActionTitles::FixedAction::dictionary, zh)},
            {}};
        shot(zh ? "zh-translate-spanish" : "en-translate-spanish", plan, CapsuleSkin::deepNavy, false,
             CapsuleSize::standard, CapsuleDisplayMode::iconAndText);
    }
    // Hovering the more button, then an action with a modifier hint.
    shot("hover-more", chinese, CapsuleSkin::deepNavy, false, CapsuleSize::standard,
         CapsuleDisplayMode::iconAndText,
         [&] { controller.viewModel().tooltipState().setAuxiliaryTooltip("更多动作"); });
    shot("hover-copy", chinese, CapsuleSkin::deepNavy, false, CapsuleSize::standard,
         CapsuleDisplayMode::iconAndText,
         [&] { controller.viewModel().setHoveredAction(chinese.primaryActions[0]); });
    // The long hints, whole in both languages and schemes: the dictionary's with its chip, the
    // transforms', Ask AI's.
    for (const bool zh : {true, false}) {
        const ActionBarPlan sample = ActionCapsulePreviewModel::defaultSamplePlan(zh);
        const ActionBarPlan plan{
            {ActionTitles::fixed(ActionTitles::FixedAction::copy, zh),
             ActionTitles::fixed(ActionTitles::FixedAction::dictionary, zh),
             ActionTitles::fixed(ActionTitles::FixedAction::textTransform, zh), sample.primaryActions.at(3)},
            {}};
        for (const bool dark : {false, true}) {
            for (std::size_t i = 1; i < plan.primaryActions.size(); ++i) {
                shot(QString("hint-%1-%2-%3").arg(zh ? "zh" : "en").arg(dark ? "dark" : "light").arg(i), plan,
                     dark ? CapsuleSkin::liquidGlass : CapsuleSkin::deepNavy, dark, CapsuleSize::standard,
                     CapsuleDisplayMode::iconAndText,
                     [&, i] { controller.viewModel().setHoveredAction(plan.primaryActions[i]); });
            }
        }
    }
    controller.dismiss(false);
    std::printf("%d screenshots in %s\n", count, qPrintable(folder));
    return 0;
}

}  // namespace
}  // namespace glimmet

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("shots");
    glimmet::shots::ShotCompositor compositor;
    int status = 0;
    for (const bool composited : {false, true}) {
        if (!compositor.set(composited)) {
            std::fprintf(stderr, "the compositor did not %s\n", composited ? "start" : "stop");
            return 1;
        }
        status |= glimmet::takeShots(folder, compositor, composited);
    }
    return status;
}
