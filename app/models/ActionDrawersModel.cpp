/*
 * Carries out the commands of the option drawers and keeps the little state that is not in the
 * config. Commands that change a setting pass an edit to the surface; drafts, list names and flags
 * live here and are reported through onStateChanged. Reminder lists and access requests are
 * answered through callbacks, possibly after this model is gone, so those callbacks share flags
 * with it instead of relying on its members. The page reports being shown, a drawer opening and
 * republished state, and the model compares the latter with the last values it saw.
 */
#include "app/models/ActionDrawersModel.h"

#include <algorithm>

#include "app/models/ActionsPageTexts.h"
#include "app/models/AskAIDrawerModel.h"
#include "app/models/PallidoAddressModel.h"
#include "app/models/RemindersDrawerModel.h"
#include "app/models/SearchEngineDrawerModel.h"
#include "core/support/TrimWhitespaceAndNewlines.h"

namespace glimmet {
namespace {

// Both drawers edit the same saved address and so share one draft. No open drawer (nullopt)
// compares unequal to either kind and gives false.
bool editsAddress(std::optional<ActionKind> kind) {
    return kind == ActionKind::ruvoRule || kind == ActionKind::pallidoSearch;
}

}  // namespace

// The last-seen values start from the current state, so the first statePublished() reacts only to
// real differences. The address draft stays empty until pageShown() or an address drawer fills it.
ActionDrawersModel::ActionDrawersModel(ControlSurface& surface)
    : surface_(surface),
      lastPallidoBaseURL_(surface.config().ecosystem.pallidoBaseURL),
      lastRemindersAuthorized_(surface.remindersAuthorized()) {}

ActionDrawersModel::~ActionDrawersModel() {
    // Pending callbacks hold their own reference to this flag and read it before they touch the
    // model.
    alive_->value = false;
}

void ActionDrawersModel::changed() {
    if (onStateChanged) {
        onStateChanged();
    }
}

bool ActionDrawersModel::isChineseUI() const {
    return ActionsPageTexts::isChineseUI(config().language);
}

// Takes the saved address as the draft and renews both last-seen values, so changes made while the
// page was away are not handled a second time by statePublished().
void ActionDrawersModel::pageShown() {
    pallidoURLDraft_ = config().ecosystem.pallidoBaseURL;
    lastPallidoBaseURL_ = config().ecosystem.pallidoBaseURL;
    lastRemindersAuthorized_ = surface_.remindersAuthorized();
    loadReminderLists();
    changed();
}

void ActionDrawersModel::expandedKindChanged(std::optional<ActionKind> expanded) {
    if (editsAddress(expanded)) {
        // Opening either address drawer starts from the saved address.
        pallidoURLDraft_ = config().ecosystem.pallidoBaseURL;
        changed();
    } else if (expanded == ActionKind::reminders) {
        // This path does not call changed() itself; the answer to the load does.
        loadReminderLists();
    }
}

void ActionDrawersModel::statePublished(std::optional<ActionKind> expanded) {
    const std::string& saved = config().ecosystem.pallidoBaseURL;
    if (saved != lastPallidoBaseURL_) {
        // Stored even when the draft is kept. The skipped address is not applied later by a
        // repeated publish; the draft picks it up when an address drawer is next opened.
        lastPallidoBaseURL_ = saved;
        // What the user is typing in an open address drawer is never overwritten.
        if (!editsAddress(expanded)) {
            pallidoURLDraft_ = saved;
        }
    }
    if (const bool authorized = surface_.remindersAuthorized(); authorized != lastRemindersAuthorized_) {
        // Stored before the reload: should refreshing the permissions lead back here, the
        // comparison finds no difference and no second load starts.
        lastRemindersAuthorized_ = authorized;
        loadReminderLists();
    }
}

void ActionDrawersModel::loadReminderLists(std::function<void()> then) {
    surface_.refreshPermissions();
    // Set before the request, because an answer given from within the call would clear the flag
    // first and this line would then leave it set for good.
    loadingReminderLists_ = true;
    surface_.loadReminderListNames(
        [alive = alive_, this, then = std::move(then)](std::vector<std::string> names) {
            // Must stay the first step, since `this` may dangle once the flag is false.
            if (!alive->value) {
                return;
            }
            loadingReminderLists_ = false;
            availableReminderLists_ = std::move(names);
            // Listeners see the new names before the follow-up step, such as a notice, runs.
            changed();
            if (then) {
                then();
            }
        });
}

// Search engines.

bool ActionDrawersModel::canAddSearchEngine() const {
    return SearchEngineDrawerModel::canAdd(newEngineName_, newEngineTemplate_);
}

// A name and template that newEngine() turns down leave the form as it is. The edit captures a
// local by reference, so it has to run before updateConfig() returns; the same holds for the other
// edits here that capture by reference.
void ActionDrawersModel::addSearchEngine() {
    const auto engine = SearchEngineDrawerModel::newEngine(newEngineName_, newEngineTemplate_, makeUuid());
    if (!engine) {
        return;
    }
    surface_.updateConfig([&engine](AppConfig& edited) { edited.searchEngines.push_back(*engine); });
    newEngineName_.clear();
    newEngineTemplate_.clear();
    // The draft setters do not notify, so the emptied form has to be announced here.
    changed();
    surface_.showNotice(SearchEngineDrawerModel::addedNotice(engine->name, isChineseUI()));
}

void ActionDrawersModel::submitNewSearchEngine() {
    if (canAddSearchEngine()) {
        addSearchEngine();
    }
}

void ActionDrawersModel::setActiveSearchEngine(std::string id) {
    surface_.updateConfig(
        [&id](AppConfig& edited) { SearchEngineDrawerModel::setActiveSearchEngine(edited, id); });
}

void ActionDrawersModel::setSearchEngineEnabled(std::string id, bool enabled) {
    surface_.updateConfig([&id, enabled](AppConfig& edited) {
        SearchEngineDrawerModel::setSearchEngineEnabled(edited, id, enabled);
    });
}

void ActionDrawersModel::deleteSearchEngine(std::string id) {
    // Built-in engines are refused before any edit or notice.
    if (SearchEngineDrawerModel::isBuiltIn(id)) {
        return;
    }
    // Copied before the edit, which removes the entry the name comes from. An unknown id leaves it
    // empty, and then no notice is shown.
    std::optional<std::string> name;
    const auto& engines = config().searchEngines;
    if (const auto found = std::ranges::find(engines, id, &SearchEngineConfig::id); found != engines.end()) {
        name = found->name;
    }
    surface_.updateConfig(
        [&id](AppConfig& edited) { SearchEngineDrawerModel::removeSearchEngine(edited, id); });
    if (name) {
        surface_.showNotice(SearchEngineDrawerModel::deletedNotice(*name, isChineseUI()));
    }
}

// Terminal.

void ActionDrawersModel::setTerminalApp(TerminalApp app) {
    surface_.updateConfig([app](AppConfig& edited) { edited.terminal.app = app; });
}

void ActionDrawersModel::setTerminalRunMode(TerminalRunMode mode) {
    surface_.updateConfig([mode](AppConfig& edited) { edited.terminal.runMode = mode; });
}

void ActionDrawersModel::setConfirmDangerousCommands(bool value) {
    surface_.updateConfig([value](AppConfig& edited) { edited.terminal.confirmDangerousCommands = value; });
}

void ActionDrawersModel::setShowOnlyForCommands(bool value) {
    surface_.updateConfig([value](AppConfig& edited) { edited.terminal.showOnlyForCommands = value; });
}

// Reminders.

void ActionDrawersModel::setReminderList(std::string name) {
    surface_.updateConfig([&name](AppConfig& edited) { edited.reminders.defaultListName = name; });
}

void ActionDrawersModel::authorizeReminders() {
    // Linux has no reminders service to ask.
    if (requesting_->value || !surface_.isRemindersServiceAvailable()) {
        return;
    }
    // Set before the request, so further clicks return early until the answer arrives. The
    // changed() that follows lets the drawer show the waiting state.
    requesting_->value = true;
    changed();
    // The answer is acted on also after the page is gone: its notice still shows.
    surface_.requestRemindersAccess(
        [surface = &surface_, requesting = requesting_, alive = alive_, this](bool granted) {
            // Written through the shared flag, so it is valid even when the model is gone. The
            // surface is held as a plain pointer and has to outlive the request.
            requesting->value = false;
            if (alive->value) {
                changed();
                loadReminderLists();
            }
            surface->showNotice(RemindersDrawerModel::accessNotice(
                granted, ActionsPageTexts::isChineseUI(surface->config().language)));
        });
}

// The follow-up may use `this` because loadReminderLists() runs it only after its own alive check.
void ActionDrawersModel::refreshReminderLists() {
    // The notice follows the answer: the service is asked again, which takes a moment.
    loadReminderLists([this] { surface_.showNotice(RemindersDrawerModel::refreshedNotice(isChineseUI())); });
}

// The media-library address.

void ActionDrawersModel::savePallidoBaseURL() {
    // A draft of nothing but whitespace counts as a request to remove the address.
    if (unicode::trimWhitespaceAndNewlines(pallidoURLDraft_).empty()) {
        surface_.updateConfig([](AppConfig& edited) { edited.ecosystem.pallidoBaseURL.clear(); });
        surface_.showNotice(PallidoAddressModel::clearedNotice(isChineseUI()));
        return;
    }
    const std::optional<std::string> normalized = PallidoAddressModel::normalizedBaseURL(pallidoURLDraft_);
    // An address that cannot be normalized changes nothing: the draft stays for correction, and
    // neither an edit nor a notice follows.
    if (!normalized) {
        return;
    }
    // The draft takes the normalized form here because statePublished() leaves it alone while the
    // drawer is open, and the field would otherwise differ from the saved address.
    pallidoURLDraft_ = *normalized;
    surface_.updateConfig(
        [&normalized](AppConfig& edited) { edited.ecosystem.pallidoBaseURL = *normalized; });
    changed();
    surface_.showNotice(PallidoAddressModel::savedNotice(isChineseUI()));
}

void ActionDrawersModel::clearPallidoBaseURL() {
    // Emptied by hand for the same reason: with the drawer open, the republished address does not
    // reach the draft.
    pallidoURLDraft_.clear();
    surface_.updateConfig([](AppConfig& edited) { edited.ecosystem.pallidoBaseURL.clear(); });
    changed();
    surface_.showNotice(PallidoAddressModel::clearedNotice(isChineseUI()));
}

// Ask AI and polish.

void ActionDrawersModel::chooseAskAITarget(std::string id) {
    surface_.updateConfig([&id](AppConfig& edited) { AskAIDrawerModel::chooseTarget(edited, id); });
}

void ActionDrawersModel::setAskAIAutoSubmit(bool value) {
    surface_.updateConfig([value](AppConfig& edited) { AskAIDrawerModel::setAutoSubmit(edited, value); });
}

void ActionDrawersModel::setAskAISendNewChatShortcut(bool value) {
    surface_.updateConfig(
        [value](AppConfig& edited) { AskAIDrawerModel::setSendNewChatShortcut(edited, value); });
}

void ActionDrawersModel::setPolishStyle(PolishStyle style) {
    surface_.updateConfig([style](AppConfig& edited) { edited.ai.polish.defaultStyle = style; });
}

void ActionDrawersModel::setPolishShowInlineBubble(bool value) {
    surface_.updateConfig([value](AppConfig& edited) { edited.ai.polish.showInlineBubble = value; });
}

void ActionDrawersModel::setPolishAutoReplaceEditable(bool value) {
    surface_.updateConfig([value](AppConfig& edited) { edited.ai.polish.autoReplaceEditable = value; });
}

void ActionDrawersModel::setPolishOnlyShowForLongText(bool value) {
    surface_.updateConfig([value](AppConfig& edited) { edited.ai.polish.onlyShowForLongText = value; });
}

// Only switches the page; no setting changes.
void ActionDrawersModel::openAIPage() {
    surface_.selectPage(MainPage::ai);
}

}  // namespace glimmet
