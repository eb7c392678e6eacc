/*
 * Runs one showing of the palette at a time: show stores the handlers and the previous
 * application, fills the model, places the window and takes its keys, and execute or dismiss ends
 * the showing. Both endings take the stored state out first, then hide the window, empty the
 * model, report the change, ask for the old focus back and call a handler last. Scheduled calls
 * and the window's handlers reach the controller through a shared cell that the destructor sets to
 * null.
 */
#include "app/panels/QuickPalettePanelController.h"

#include <utility>

#include "app/panels/PaletteRowView.h"

namespace glimmet {

QuickPalettePanelController::QuickPalettePanelController(Services services)
    : services_(std::move(services)), alive_(std::make_shared<QuickPalettePanelController*>(this)) {
    // The handlers hold the cell weakly and test both the cell and its content, so a call that
    // comes during or after destruction does nothing.
    std::weak_ptr<QuickPalettePanelController*> weak = alive_;
    services_.panel.setResignKeyHandler([weak] {
        if (const auto alive = weak.lock(); alive && *alive) {
            (*alive)->windowDidResignKey();
        }
    });
}

// The cell is nulled before the handlers are taken off, so a callback set off by the teardown
// finds no controller. The panel must still exist here.
QuickPalettePanelController::~QuickPalettePanelController() {
    *alive_ = nullptr;
    services_.panel.setKeyHandler({});
    services_.panel.setResignKeyHandler({});
}

void QuickPalettePanelController::show(const std::optional<SelectionContext>& context,
                                       const AppConfig& config, bool isChineseUI,
                                       const std::optional<RunningApplication>& previousApp,
                                       ExecuteHandler onExecute, std::function<void()> onDismiss) {
    // A show over an open palette replaces the earlier showing's handlers without calling them and
    // drops its pending focus check.
    isDismissing_ = false;
    resignCheck_.reset();
    previousFrontmostApp_ = previousApp;
    onExecuteHandler_ = std::move(onExecute);
    onDismissHandler_ = std::move(onDismiss);

    services_.viewModel.reset(context, config, isChineseUI);

    const auto screens = services_.screens.screens();
    // Asked of the X server, a round trip before the map: only where it can choose the screen.
    const auto mouse =
        screens.size() > 1 && services_.mouseLocation ? services_.mouseLocation() : std::nullopt;
    const auto screen =
        PalettePlacement::targetScreen(context, screens, services_.screens.mainScreenIndex(), mouse);
    const SelectionRect visible =
        screen ? screens[*screen].visibleFrame : PalettePlacement::fallbackVisibleFrame;
    services_.panel.setAlpha(1);
    services_.panel.setFrame(PalettePlacement::panelFrame(visible));

    // The keys are wired before the window takes the keyboard, so the first press finds its
    // handler.
    installKeyMonitor();
    services_.panel.makeKeyAndOrderFront();
    reportVisibility(true);

    // Presented on the next turn, so the view animates in from its resting look.
    std::weak_ptr<QuickPalettePanelController*> weak = alive_;
    presentation_ = services_.scheduler.schedule(Scheduler::Duration::zero(), [weak] {
        if (const auto alive = weak.lock(); alive && *alive) {
            (*alive)->services_.viewModel.setPresented(true);
        }
    });
}

void QuickPalettePanelController::installKeyMonitor() {
    removeKeyMonitor();
    std::weak_ptr<QuickPalettePanelController*> weak = alive_;
    services_.panel.setKeyHandler([weak](const PaletteKeyPress& key) {
        const auto alive = weak.lock();
        if (!alive || !*alive) {
            return false;
        }
        QuickPalettePanelController& self = **alive;
        // A press that comes while the palette is being hidden is not consumed.
        if (!self.services_.panel.isVisible() || self.isDismissing_) {
            return false;
        }
        return self.handleKeyDown(key);
    });
    keyMonitorInstalled_ = true;
}

void QuickPalettePanelController::removeKeyMonitor() {
    if (keyMonitorInstalled_) {
        services_.panel.setKeyHandler({});
        keyMonitorInstalled_ = false;
    }
}

bool QuickPalettePanelController::handleKeyDown(const PaletteKeyPress& key) {
    using Key = PaletteKeyPress::Key;
    // While an input method composes, Return, Escape and the arrows belong to it.
    if (key.composing) {
        return false;
    }
    QuickPaletteViewModel& model = services_.viewModel;
    switch (key.key) {
        case Key::downArrow:
            model.moveSelection(1);
            return true;
        case Key::upArrow:
            model.moveSelection(-1);
            return true;
        case Key::escape:
            dismiss(true);
            return true;
        case Key::returnKey:
        case Key::keypadEnter:
            // Swallowed even when there is nothing to run.
            if (const auto item = model.selectedItem()) {
                execute(*item, ActionModifierState::fromKeys(key.shift, key.alt, key.ctrl, key.super));
            }
            return true;
        case Key::p:
        case Key::n:
            // Ctrl plays the part of the control key here: Super+P belongs to the desktop.
            if (key.ctrl) {
                model.moveSelection(key.key == Key::p ? -1 : 1);
                return true;
            }
            break;
        case Key::other:
            break;
    }
    // A plain p or n also ends up here and goes back unconsumed, so it can be typed into the
    // search.
    if (!key.ctrl) {
        return false;
    }
    const std::string& text = key.characters;
    if (text.size() != 1 || text[0] < '1' || text[0] > '9') {
        return false;
    }
    // Ctrl+3 gives position 3 and so items()[2]; with two entries it is not consumed.
    const std::size_t position = static_cast<std::size_t>(text[0] - '0');
    if (model.items().size() < position) {
        return false;
    }
    const PaletteItem item = model.items()[position - 1];
    // Ctrl only made the digit a shortcut, so it is not passed on as a modifier of the action.
    // Return does pass it on.
    execute(item, ActionModifierState::fromKeys(key.shift, key.alt, false, key.super));
    return true;
}

void QuickPalettePanelController::orderOutPanel() {
    if (services_.panel.isVisible()) {
        // Hiding can report the loss of the keyboard while orderOut still runs; the flag keeps
        // windowDidResignKey from dismissing a second time.
        isDismissing_ = true;
        services_.panel.orderOut();
        isDismissing_ = false;
    }
}

void QuickPalettePanelController::reportVisibility(bool visible) {
    if (onVisibilityChanged_) {
        onVisibilityChanged_(visible);
    }
}

void QuickPalettePanelController::reactivate(const std::optional<RunningApplication>& app) {
    // There is nothing to give back when this program was itself in front or the other one has
    // quit since.
    if (!app || app->pid == services_.workspace.selfPID() || !services_.workspace.processExists(app->pid)) {
        return;
    }
    // Only asked: whether the window manager obliges is its own business.
    services_.workspace.activate(app->pid, std::chrono::milliseconds(0));
}

void QuickPalettePanelController::armConfirmation(const PaletteItem& item) {
    QuickPaletteViewModel& model = services_.viewModel;
    const auto& items = model.items();
    // A click or a digit can arm a row that is not selected; selecting it makes Return the second
    // choice of the same entry.
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i].id == item.id) {
            model.setSelectedIndex(static_cast<int>(i));
        }
    }
    model.setConfirmingItemID(item.id);
    std::weak_ptr<QuickPalettePanelController*> weak = alive_;
    confirmationReset_ = services_.scheduler.schedule(confirmationTime, [weak] {
        if (const auto alive = weak.lock(); alive && *alive) {
            (*alive)->services_.viewModel.setConfirmingItemID(std::nullopt);
        }
    });
}

void QuickPalettePanelController::execute(const PaletteItem& item, ActionModifierState modifiers) {
    // With one dangerous entry armed, choosing another arms that one instead: the ids must match
    // for it to run.
    if (PaletteRowView::needsConfirmation(item) && services_.viewModel.confirmingItemID() != item.id) {
        armConfirmation(item);
        return;
    }
    confirmationReset_.reset();
    // What is needed later is taken out first: emptying the model drops the selection, and a
    // callback below may open the palette again with new handlers.
    const ExecuteHandler handler = std::move(onExecuteHandler_);
    const std::optional<SelectionContext> context = services_.viewModel.selectionContext();
    const std::optional<RunningApplication> previous = std::move(previousFrontmostApp_);
    // The item is copied: the list it came from is emptied below.
    const PaletteItem chosen = item;

    removeKeyMonitor();
    onExecuteHandler_ = nullptr;
    // Running an entry is no dismissal, so this handler is dropped without a call.
    onDismissHandler_ = nullptr;
    previousFrontmostApp_.reset();
    presentation_.reset();
    resignCheck_.reset();
    orderOutPanel();
    services_.viewModel.resetAfterClose();
    reportVisibility(false);
    reactivate(previous);
    // Called last, so a new show from inside the handler is not undone by the closing steps.
    if (handler) {
        handler(chosen, modifiers, context);
    }
}

void QuickPalettePanelController::fillInSelection(const std::optional<SelectionContext>& context) {
    if (isVisible()) {
        services_.viewModel.setSelectionContext(context);
    }
}

void QuickPalettePanelController::dismiss(bool restorePreviousApp) {
    removeKeyMonitor();
    confirmationReset_.reset();
    // Taken out before anything is called, so a nested or later dismiss finds no handler: it runs
    // at most once per show.
    const std::function<void()> dismissHandler = std::move(onDismissHandler_);
    onDismissHandler_ = nullptr;
    onExecuteHandler_ = nullptr;
    // Left empty when the focus is not to be restored, which makes reactivate do nothing.
    const std::optional<RunningApplication> previous =
        restorePreviousApp ? previousFrontmostApp_ : std::optional<RunningApplication>();
    previousFrontmostApp_.reset();
    presentation_.reset();
    resignCheck_.reset();
    orderOutPanel();
    services_.viewModel.resetAfterClose();
    // Reported for a dismiss of a closed palette too, so the listener has to take a repeated
    // false.
    reportVisibility(false);
    reactivate(previous);
    if (dismissHandler) {
        dismissHandler();
    }
}

// Already false while orderOut runs, although the window may still be up.
bool QuickPalettePanelController::isVisible() const {
    return services_.panel.isVisible() && !isDismissing_;
}

bool QuickPalettePanelController::contains(PalettePoint point) const {
    return isVisible() && PalettePlacement::frameContains(services_.panel.frame(), point);
}

bool QuickPalettePanelController::thisProgramInFront() {
    const auto front = services_.workspace.frontmostApplication();
    return front && front->pid == services_.workspace.selfPID();
}

bool QuickPalettePanelController::holdsKeyboard() {
    // The window manager does not see a window it does not manage as active: the focus tells.
    return thisProgramInFront() || services_.panel.keepsKeyboardFocus();
}

void QuickPalettePanelController::windowDidResignKey() {
    if (!services_.panel.isVisible() || isDismissing_) {
        return;
    }
    // The keyboard is clearly elsewhere: close at once and do not pull the focus back.
    if (!holdsKeyboard()) {
        dismiss(false);
        return;
    }
    // X11 takes the keyboard from the window for a key grab without moving the focus elsewhere,
    // and a click into another window reaches the window manager's record a moment later.
    std::weak_ptr<QuickPalettePanelController*> weak = alive_;
    resignCheck_ = services_.scheduler.schedule(resignSettleDelay, [weak] {
        const auto alive = weak.lock();
        if (!alive || !*alive) {
            return;
        }
        QuickPalettePanelController& self = **alive;
        self.resignCheck_.reset();
        // This looks once: if the keyboard is still held after 150 ms, the palette stays open
        // until the next loss is reported.
        if (self.services_.panel.isVisible() && !self.isDismissing_ && !self.holdsKeyboard()) {
            self.dismiss(false);
        }
    });
}

}  // namespace glimmet
