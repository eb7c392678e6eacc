#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "app/platform/Scheduler.h"

namespace glimmet {

// What is drawn and opened ahead of the gestures: the capsule once the start is over (its time
// came, the fonts are resolved and a capsule can show, whichever is last), the capsule again and
// then the palette, the network library and the start's connection warm-ups at the first press,
// and the palette once more when the interface changes script. Owns whether that was done since the
// last quiet while, the calls waiting for their time and what the start's warm-ups still wait for
// (the keys and the first press). AppCoordinator tells it of the start, the keys, the fonts, the
// engine, presses, the language and the quiet while, and does the drawing through Hooks.
class DrawAhead final {
  public:
    struct Hooks {
        std::function<bool()> started;
        // Capture runs: a capsule can show.
        std::function<bool()> engineActive;
        std::function<bool()> executing;
        // The program shows a capsule.
        std::function<bool()> hasCapsule;
        // The capsule's window made and drawn in the interface's language.
        std::function<void()> drawCapsule;
        // A sample's analysis and plan run, so that the code and tables they read are in memory.
        std::function<void()> warmPlanPath;
        // The palette drawn in the interface's language; nothing without one.
        std::function<void()> drawPalette;
        std::function<bool()> hasPalette;
        // The floating windows are held from now (the first press).
        std::function<void()> holdFloatingWindows;
        // The connections of the settings in force opened ahead of the first request.
        std::function<void()> warmupConnections;
        // None: nothing is prepared.
        std::function<void()> prepareCapture;
        std::function<void()> prepareNetwork;
    };

    // From the first press to drawing the palette ahead.
    static constexpr std::chrono::milliseconds palettePrewarmDelay{1500};
    // From the start to drawing the capsule ahead of the first gesture: the start-up's own work on
    // the main thread is over by then.
    static constexpr std::chrono::seconds capsuleAheadDelay{2};

    DrawAhead(Scheduler& scheduler, Hooks hooks);

    DrawAhead(const DrawAhead&) = delete;
    DrawAhead& operator=(const DrawAhead&) = delete;

    // The start: the warm-ups wait for the first press and, with `awaitKeys`, for the keys; the
    // capsule for its time and, with `awaitFonts`, for the fonts.
    void start(bool awaitKeys, bool awaitFonts);
    void stop();
    void keysRead();
    void fontsResolved();
    // Capture began to run: a capsule that waited for that is drawn now.
    void engineBecameActive() { drawCapsuleAheadWhenReady(); }
    // At the first press since the start or the last quiet while: the capsule is drawn here where
    // the start's turn has not drawn it yet or its pages went since (it only reads them back then),
    // and the palette comes after it.
    void pressBegan();
    // The interface changed script: a palette drawn ahead is drawn again in the new one's fonts.
    void scriptChanged();
    // The quiet while let the floating windows go: the next press draws them again.
    void letGo();

  private:
    void drawCapsuleAhead();
    void drawCapsuleAheadWhenReady();
    void warmupStartConnectionsWhenDue();

    Scheduler& scheduler_;
    const Hooks hooks_;
    bool drawn_ = false;
    std::unique_ptr<ScheduledCall> capsuleAheadCall_;
    bool fontsResolved_ = true;
    bool capsuleAheadDue_ = false;
    std::unique_ptr<ScheduledCall> palettePrewarmCall_;
    // The start's connection warm-ups wait for the keys (which endpoint is warmed depends on them)
    // and for the first press: a warm-up starts the network helper, which a program at rest does
    // not hold.
    bool startWarmupsDue_ = false;
    bool startWarmupsAwaitKeys_ = false;
    bool startWarmupsAwaitPress_ = false;
};

}  // namespace glimmet
