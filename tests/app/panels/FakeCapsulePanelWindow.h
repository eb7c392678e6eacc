/*
 * Stands in for a capsule window without any display. Setters store their value in public members
 * that a test can read or preset, and many also append a word to a log, so the order of calls can
 * be checked. Nothing happens by itself: a test calls drawFrame or map to play the part of the
 * display.
 */
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "app/panels/CapsulePanelWindow.h"

namespace glimmet::testing_support {

// A capsule window that records what its controller asks of it. A fade is only a flag here:
// the controller's own timer ends it.
class FakeCapsulePanelWindow final : public CapsulePanelWindow {
  public:
    bool isVisible() const override { return visible; }
    SelectionRect frame() const override { return currentFrame; }
    void setFrame(const SelectionRect& frame) override {
        currentFrame = frame;
        log.push_back("frame");
    }
    double alpha() const override { return currentAlpha; }
    // The logged value is cut to a whole number, so 0.5 appears as "alpha 0"; read currentAlpha
    // for the exact one.
    void setAlpha(double alpha) override {
        currentAlpha = alpha;
        log.push_back("alpha " + std::to_string(static_cast<int>(alpha)));
    }
    // The alpha drops to 0 at once, while fading stays true until cancelFade or orderOut.
    void startFadeOut(double seconds) override {
        fading = true;
        fadeSeconds = seconds;
        currentAlpha = 0;
        log.push_back("fade");
    }
    // Without a running fade this does nothing and logs nothing, so a "cancel fade" entry proves
    // there was one.
    void cancelFade() override {
        if (fading) {
            fading = false;
            currentAlpha = 1;
            log.push_back("cancel fade");
        }
    }
    bool ignoresMouseEvents() const override { return ignoresMouse; }
    void setIgnoresMouseEvents(bool ignores) override { ignoresMouse = ignores; }
    int level() const override { return currentLevel; }
    void setLevel(int level) override {
        currentLevel = level;
        log.push_back("level " + std::to_string(level));
    }
    void orderFront() override {
        visible = true;
        log.push_back("front");
    }
    // Ends a fade but leaves the alpha alone: after a fade it is still 0 until someone sets it.
    void orderOut() override {
        visible = false;
        fading = false;
        log.push_back("out");
    }
    PanelContentSize fittingContentSize() override {
        ++measurements;
        return fitting;
    }
    void drawUnseen() override { ++unseenDrawings; }
    void whenNextFrameDrawn(std::function<void()> handler) override { frameHandler = std::move(handler); }
    // The window draws itself.
    void drawFrame() {
        // The handler is taken out before it runs, so it fires once, and one that registers a
        // successor does not have it wiped afterwards.
        if (auto handler = std::exchange(frameHandler, nullptr)) {
            handler();
        }
    }
    void whenNextMapped(std::function<void()> handler) override { mapHandler = std::move(handler); }
    // The display maps the window.
    void map() {
        if (auto handler = std::exchange(mapHandler, nullptr)) {
            handler();
        }
    }
    std::function<void()> frameHandler;
    std::function<void()> mapHandler;
    int unseenDrawings = 0;

    bool visible = false;
    SelectionRect currentFrame;
    double currentAlpha = 1;
    bool fading = false;
    double fadeSeconds = 0;
    bool ignoresMouse = false;
    int currentLevel = 0;
    int measurements = 0;
    PanelContentSize fitting{199.2, 47};
    std::vector<std::string> log;
    CapsuleViewCallbacks callbacks;
};

}  // namespace glimmet::testing_support
