/*
 * Backs the ask-AI section of the AI page: it reads the targets from the settings held by a
 * ControlSurface, turns them into lists, labels and status lines, and writes edits back through
 * updateConfig. The settings stay the source of truth; the model itself keeps page state, two text
 * drafts, the add form and a cache of installed states. appear() loads the drafts, the edit calls
 * change them and schedule a save, and the commit calls trim and store them. settingsChanged()
 * compares each reported state with the last seen copy and reloads what moved. changed() tells
 * listeners to read the model again.
 */
#include "app/models/AskAITargetsModel.h"

#include <algorithm>
#include <utility>

#include "app/localization/Localization.h"
#include "app/models/DesktopApplications.h"
#include "app/platform/ApplicationIdentity.h"
#include "core/actions/SearchTemplate.h"
#include "core/config/ActionPreference.h"
#include "core/support/TrimWhitespaceAndNewlines.h"
#include "core/support/Unicode.h"
#include "core/support/Uuid.h"

namespace glimmet {

namespace {

// Copies the trimmed range into a string of its own, so the result does not depend on the argument
// staying alive.
std::string trimmedTargetText(std::string_view text) {
    return std::string(unicode::trimWhitespaceAndNewlines(text));
}

// One example with a placeholder and one without, matching the two kinds of address that
// urlTemplateStatus() accepts.
constexpr std::string_view exampleTemplate = "https://chatgpt.com/?q=***";
constexpr std::string_view exampleWebPage = "https://chat.deepseek.com/";

// Points into the targets vector, so the result holds only until a target is added or erased;
// callers use it at once inside an updateConfig callback. With duplicate ids the first one wins.
AskAITargetConfig* firstTargetWithID(AppConfig& config, std::string_view id) {
    auto& targets = config.ai.askAI.targets;
    const auto found = std::ranges::find_if(targets, [&](const AskAITargetConfig& t) { return t.id == id; });
    return found == targets.end() ? nullptr : &*found;
}

const AskAITargetConfig* findTargetWithID(const AppConfig& config, std::string_view id) {
    const auto& targets = config.ai.askAI.targets;
    const auto found = std::ranges::find_if(targets, [&](const AskAITargetConfig& t) { return t.id == id; });
    return found == targets.end() ? nullptr : &*found;
}

}  // namespace

AskAITargetsModel::AskAITargetsModel(ControlSurface& surface) : surface_(surface) {
    // The baseline is taken before connecting, so the first stateChanged is compared with real
    // settings and not with empty members.
    rememberSeenSettings();
    connect(&surface_, &ControlSurface::stateChanged, this, &AskAITargetsModel::settingsChanged);
}

AskAITargetsModel::~AskAITargetsModel() = default;

const std::set<std::string, std::less<>>& AskAITargetsModel::builtInTargetIDs() {
    // Built once, on first use, and shared afterwards. The transparent std::less<> lets isBuiltIn
    // look up a string_view without making a string.
    static const std::set<std::string, std::less<>> ids = [] {
        std::set<std::string, std::less<>> out;
        for (const AskAITargetConfig& preset : AskAITargetConfig::defaultPresets()) {
            out.insert(preset.id);
        }
        return out;
    }();
    return ids;
}

bool AskAITargetsModel::isBuiltIn(std::string_view id) {
    return builtInTargetIDs().contains(id);
}

bool AskAITargetsModel::isChinese() const {
    return isChineseLanguage(surface_.config().language);
}

// The language is read from the settings at each call, so a language switch takes effect the next
// time a text is asked for.
std::string AskAITargetsModel::text(std::string_view chinese, std::string_view english) const {
    return std::string(isChinese() ? chinese : english);
}

std::string AskAITargetsModel::filterTitle(TargetListFilter filter) const {
    switch (filter) {
        case TargetListFilter::all:
            return text("全部", "All");
        case TargetListFilter::desktopApp:
            return text("桌面应用", "Desktop");
        case TargetListFilter::webURL:
            return text("网页 URL", "Web");
        case TargetListFilter::inlineAPI:
            return text("内置 API", "Inline API");
    }
    // Reached only by a value outside the enum. The switch has no default, so a compiler can warn
    // when a new case is not handled.
    return {};
}

std::string AskAITargetsModel::launchModeLabel(AskAILaunchMode mode) const {
    switch (mode) {
        case AskAILaunchMode::desktopApp:
            return text("桌面应用", "Desktop App");
        case AskAILaunchMode::webURL:
            return text("网页 URL", "Web URL");
        case AskAILaunchMode::inlineAPI:
            return text("内置 API", "Inline API");
    }
    return {};
}

std::string AskAITargetsModel::launchModeExplanation(AskAILaunchMode mode) const {
    switch (mode) {
        case AskAILaunchMode::desktopApp:
            return text("后台唤醒指定桌面 AI 应用并自动粘贴选中文本",
                        "Activates the chosen desktop AI app and pastes your selection");
        case AskAILaunchMode::webURL:
            return text("使用浏览器打开目标网页 AI，支持 *** / {{text}} 参数直传",
                        "Opens the web AI page in your browser with optional *** / {{text}} query passing");
        case AskAILaunchMode::inlineAPI:
            return text("直接调用下方 AI API 在选区下方流式展示回答气泡",
                        "Streams answers right below the selection using the configured AI API below");
    }
    return {};
}

// Reads everything afresh, because settingsChanged() leaves the drafts and installed states alone
// while the page is hidden.
void AskAITargetsModel::appear() {
    shown_ = true;
    rememberSeenSettings();
    inlinePromptDraft_ = surface_.config().ai.askAI.inlineSystemPrompt;
    syncActiveTargetDrafts();
    refreshInstalledAppStatus();
    emit changed();
}

void AskAITargetsModel::disappear() {
    commitActivePromptPrefix();
    commitInlineSystemPrompt();
    prefixSave_.reset();
    inlineSave_.reset();
    focused_.reset();
    shown_ = false;
    emit changed();
}

void AskAITargetsModel::setFocusedField(std::optional<AskAIField> field) {
    if (field == focused_) {
        return;
    }
    const std::optional<AskAIField> previous = focused_;
    // Set before the commit: if the save is reported back during it, settingsChanged() no longer
    // sees the field as focused and may load the trimmed text into the draft.
    focused_ = field;
    if (previous == AskAIField::activePromptPrefix) {
        commitActivePromptPrefix();
    } else if (previous == AskAIField::inlineSystemPrompt) {
        commitInlineSystemPrompt();
    }
    emit changed();
}

bool AskAITargetsModel::isShownInCapsule() const {
    return isActionShownInCapsule(surface_.config().actionOrder, ActionKind::askAI);
}

void AskAITargetsModel::setShownInCapsule(bool shown) {
    // Sends no changed() of its own; that comes from settingsChanged() when the surface reports
    // the new state, and only while the page is shown.
    surface_.updateConfig([shown](AppConfig& config) {
        setActionShownInCapsule(config.actionOrder, ActionKind::askAI, shown);
    });
}

AskAITargetConfig AskAITargetsModel::activeTarget() const {
    return surface_.config().ai.activeAskAITarget();
}

// Lists the enabled targets in settings order plus the active one even when it is disabled, so a
// picker can show its current choice. With A off, B on and C off but active, the result is B, C.
// An active target that is not in the list at all goes to the front.
std::vector<AskAITargetConfig> AskAITargetsModel::pickerTargets() const {
    const AskAITargetConfig active = activeTarget();
    std::vector<AskAITargetConfig> out;
    bool holdsActive = false;
    for (const AskAITargetConfig& target : surface_.config().ai.askAI.targets) {
        if (target.enabled || target.id == active.id) {
            holdsActive = holdsActive || target.id == active.id;
            out.push_back(target);
        }
    }
    if (!holdsActive) {
        out.insert(out.begin(), active);
    }
    return out;
}

std::vector<AskAITargetConfig> AskAITargetsModel::filteredTargets() const {
    const auto& targets = surface_.config().ai.askAI.targets;
    if (filter_ == TargetListFilter::all) {
        return targets;
    }
    std::vector<AskAITargetConfig> out;
    for (const AskAITargetConfig& target : targets) {
        // The filter and the launch mode are separate enums, so they are compared by raw value. A
        // launch mode must carry the same raw value as its filter case, or its targets vanish from
        // that filter.
        if (rawValue(target.launchMode) == rawValue(filter_)) {
            out.push_back(target);
        }
    }
    return out;
}

void AskAITargetsModel::setFilter(TargetListFilter filter) {
    if (filter != filter_) {
        filter_ = filter;
        emit changed();
    }
}

std::size_t AskAITargetsModel::targetCount() const {
    return surface_.config().ai.askAI.targets.size();
}

std::size_t AskAITargetsModel::enabledCount() const {
    const auto& targets = surface_.config().ai.askAI.targets;
    return static_cast<std::size_t>(std::ranges::count_if(targets, &AskAITargetConfig::enabled));
}

void AskAITargetsModel::chooseTarget(const std::string& id) {
    // The typed prefix belongs to the target it was typed for.
    commitActivePromptPrefix();
    surface_.updateConfig([&id](AppConfig& config) {
        // The id is stored even when no target has it; only the enabling is skipped then. Enabling
        // goes with choosing so that a disabled target does not become active while switched off.
        config.ai.askAI.activeTargetID = id;
        if (AskAITargetConfig* target = firstTargetWithID(config, id)) {
            target->enabled = true;
        }
    });
    syncActiveTargetDrafts();
    emit changed();
}

bool AskAITargetsModel::isTargetEnabled(const std::string& id) const {
    const AskAITargetConfig* target = findTargetWithID(surface_.config(), id);
    return target != nullptr && target->enabled;
}

bool AskAITargetsModel::isLastEnabled(const AskAITargetConfig& target) const {
    // Both tests are needed: with a single target on, a disabled one is still not the last
    // enabled.
    return enabledCount() < 2 && target.enabled;
}

void AskAITargetsModel::setTargetEnabled(const std::string& id, bool enabled) {
    const AskAITargetConfig* found = findTargetWithID(surface_.config(), id);
    if (found == nullptr || found->enabled == enabled) {
        return;
    }
    if (!enabled && isLastEnabled(*found)) {
        // Nothing is stored, but listeners are told to read again, so a switch the user has just
        // flipped can return to the real state.
        emit changed();
        return;
    }
    surface_.updateConfig([&id, enabled](AppConfig& config) {
        // The lookup above has found this id, so the pointer is used without a null test.
        firstTargetWithID(config, id)->enabled = enabled;
        auto& askAI = config.ai.askAI;
        if (!enabled && askAI.activeTargetID == id) {
            // The target is already disabled at this point, so the search cannot pick it again.
            // With A active and on, B off and C on, disabling A makes C active.
            const auto next = std::ranges::find_if(askAI.targets, &AskAITargetConfig::enabled);
            if (next != askAI.targets.end()) {
                askAI.activeTargetID = next->id;
            }
        }
    });
}

void AskAITargetsModel::deleteCustomTarget(const std::string& id) {
    if (isBuiltIn(id)) {
        return;
    }
    // The name is taken before the erase, since the notice needs it afterwards. It stays empty
    // when no target has the id, and then no notice appears.
    std::optional<std::string> name;
    for (const AskAITargetConfig& target : surface_.config().ai.askAI.targets) {
        if (target.id == id) {
            name = target.displayName(isChinese());
            break;
        }
    }
    surface_.updateConfig([&id](AppConfig& config) {
        auto& askAI = config.ai.askAI;
        std::erase_if(askAI.targets, [&](const AskAITargetConfig& t) { return t.id == id; });
        // The active id moves only if it was the deleted one: first to an enabled target, else to
        // the first target left, which stays disabled, else to the fallback id when the list is
        // empty.
        if (askAI.activeTargetID == id) {
            const auto next = std::ranges::find_if(askAI.targets, &AskAITargetConfig::enabled);
            if (next != askAI.targets.end()) {
                askAI.activeTargetID = next->id;
            } else if (!askAI.targets.empty()) {
                askAI.activeTargetID = askAI.targets.front().id;
            } else {
                askAI.activeTargetID = std::string(fallbackTargetID);
            }
        }
    });
    syncActiveTargetDrafts();
    if (name) {
        surface_.showNotice(isChinese() ? "已删除 AI 目标「" + *name + "」"
                                        : "Deleted AI target \"" + *name + "\"");
    }
    emit changed();
}

void AskAITargetsModel::detectApps() {
    refreshInstalledAppStatus();
    surface_.showNotice(text("已刷新本机应用检测状态", "Refreshed local app detection status"));
    emit changed();
}

std::string AskAITargetsModel::targetName(const AskAITargetConfig& target) const {
    return target.displayName(isChinese());
}

std::optional<ApplicationIcon> AskAITargetsModel::targetIcon(const AskAITargetConfig& target) {
    if (target.launchMode != AskAILaunchMode::desktopApp || !isTargetInstalled(target)) {
        return std::nullopt;
    }
    const std::string id = trimmedTargetText(target.bundleIdentifier);
    if (id.empty()) {
        return std::nullopt;
    }
    auto installed = surface_.installedApplication(id);
    return installed ? std::move(installed->icon) : std::nullopt;
}

bool AskAITargetsModel::isTargetInstalled(const AskAITargetConfig& target) {
    if (target.launchMode != AskAILaunchMode::desktopApp) {
        return false;
    }
    // Targets are looked up by id in the map from the last refresh. One that is not in it yet is
    // asked of the surface directly, and that answer is not cached.
    if (const auto found = installed_.find(target.id); found != installed_.end()) {
        return found->second;
    }
    return surface_.isDesktopAppInstalled(target.bundleIdentifier, target.appPath);
}

std::string AskAITargetsModel::targetDetailText(const AskAITargetConfig& target) {
    switch (target.launchMode) {
        case AskAILaunchMode::desktopApp: {
            // The desktop file that starts it, as this desktop knows it: the identifier a preset
            // holds may be another system's word for the application.
            const std::string id = trimmedTargetText(target.bundleIdentifier);
            std::string path = trimmedTargetText(target.appPath);
            // The sources are tried from most to least certain: an entry found on this desktop, a
            // known lack of a Linux build, a known Linux identity, the stored path, and last the
            // raw identifier.
            if (!id.empty()) {
                if (const std::optional<DesktopEntry> entry = surface_.desktopEntryFor(id)) {
                    return entry->id + ".desktop";
                }
                // Checked only after the entry lookup, so an application that does have a desktop
                // entry here is never reported as lacking a Linux version.
                if (DesktopApplications::hasNoLinuxBuild(target)) {
                    return text("此应用没有 Linux 版，可改用网页或内置 API 目标",
                                "This app has no Linux version; use a web or inline API target");
                }
                // No entry was found, so this names the first known Linux identity; it does not
                // mean that the application is installed.
                if (const auto linuxIDs = ApplicationIdentity::linuxIdentities(id); !linuxIDs.empty()) {
                    return linuxIDs.front() + ".desktop";
                }
            }
            if (!path.empty()) {
                return path;
            }
            return id.empty() ? text("未指定桌面文件 ID", "No desktop file ID specified") : id;
        }
        case AskAILaunchMode::webURL:
            return target.urlTemplate;
        case AskAILaunchMode::inlineAPI: {
            const std::string prefix = trimmedTargetText(target.promptPrefix);
            if (!prefix.empty()) {
                return text("前缀：", "Prefix: ") + prefix;
            }
            return text("使用下方配置的 AI 模型流式解答",
                        "Streams answers using the AI model configured below");
        }
    }
    return {};
}

void AskAITargetsModel::refreshInstalledAppStatus() {
    // A new map replaces the old one whole, so deleted targets and those no longer in desktop mode
    // drop out. Sending changed() is left to the caller.
    std::map<std::string, bool> status;
    for (const AskAITargetConfig& target : surface_.config().ai.askAI.targets) {
        if (target.launchMode == AskAILaunchMode::desktopApp) {
            status[target.id] = surface_.isDesktopAppInstalled(target.bundleIdentifier, target.appPath);
        }
    }
    installed_ = std::move(status);
}

void AskAITargetsModel::editPromptPrefix(std::string text) {
    // Unchanged text neither restarts the delay nor signals, so a field that writes back the text
    // it was just given causes no loop.
    if (text == promptPrefixDraft_) {
        return;
    }
    promptPrefixDraft_ = std::move(text);
    // Replacing the handle drops the save scheduled by the previous edit. Edits at 0 ms and 200 ms
    // therefore lead to one save, at 550 ms.
    prefixSave_ = surface_.scheduler().schedule(draftSaveDelay, [this] { commitActivePromptPrefix(); });
    emit changed();
}

void AskAITargetsModel::editInlineSystemPrompt(std::string text) {
    if (text == inlinePromptDraft_) {
        return;
    }
    inlinePromptDraft_ = std::move(text);
    inlineSave_ = surface_.scheduler().schedule(draftSaveDelay, [this] { commitInlineSystemPrompt(); });
    emit changed();
}

void AskAITargetsModel::commitActivePromptPrefix() {
    prefixSave_.reset();
    // The draft goes to the target it was loaded from, even if another one has become active in
    // the meantime.
    const std::string id = editingTargetID_.empty() ? activeTarget().id : editingTargetID_;
    // Only the stored copy is trimmed here; the draft keeps its outer spaces so that typing is not
    // disturbed.
    const std::string trimmed = trimmedTargetText(promptPrefixDraft_);
    const AskAITargetConfig* target = findTargetWithID(surface_.config(), id);
    // A target deleted meanwhile keeps nothing; an unchanged prefix writes nothing.
    if (target == nullptr || target->promptPrefix == trimmed) {
        return;
    }
    surface_.updateConfig(
        [&id, &trimmed](AppConfig& config) { firstTargetWithID(config, id)->promptPrefix = trimmed; });
}

void AskAITargetsModel::commitInlineSystemPrompt() {
    inlineSave_.reset();
    const std::string trimmed = trimmedTargetText(inlinePromptDraft_);
    // Compared after trimming, so a draft that differs only in outer whitespace causes no write.
    if (trimmed == surface_.config().ai.askAI.inlineSystemPrompt) {
        return;
    }
    surface_.updateConfig([&trimmed](AppConfig& config) { config.ai.askAI.inlineSystemPrompt = trimmed; });
}

bool AskAITargetsModel::commitDrafts() {
    commitActivePromptPrefix();
    commitInlineSystemPrompt();
    return true;
}

bool AskAITargetsModel::isPromptPrefixSavePending() const {
    // The handle is null before the first edit and after each commit, hence the test before asking
    // it.
    return prefixSave_ && prefixSave_->isPending();
}

bool AskAITargetsModel::isInlinePromptSavePending() const {
    return inlineSave_ && inlineSave_->isPending();
}

void AskAITargetsModel::setSendNewChat(bool on) {
    const std::string id = activeTarget().id;
    // The active target may be one that the list does not hold, as pickerTargets() also allows
    // for. There is then nothing to write to, and listeners are told to read the old value again.
    if (findTargetWithID(surface_.config(), id) == nullptr) {
        emit changed();
        return;
    }
    surface_.updateConfig(
        [&id, on](AppConfig& config) { firstTargetWithID(config, id)->sendNewChatShortcut = on; });
}

void AskAITargetsModel::setAutoSubmit(bool on) {
    const std::string id = activeTarget().id;
    if (findTargetWithID(surface_.config(), id) == nullptr) {
        emit changed();
        return;
    }
    surface_.updateConfig([&id, on](AppConfig& config) { firstTargetWithID(config, id)->autoSubmit = on; });
}

void AskAITargetsModel::toggleAddForm() {
    addExpanded_ = !addExpanded_;
    emit changed();
}

void AskAITargetsModel::setNewTargetMode(AskAILaunchMode mode) {
    if (mode != newMode_) {
        newMode_ = mode;
        emit changed();
    }
}

void AskAITargetsModel::setNewTargetName(std::string text) {
    newName_ = std::move(text);
    emit changed();
}

void AskAITargetsModel::setNewTargetBundleID(std::string text) {
    newBundleID_ = std::move(text);
    emit changed();
}

void AskAITargetsModel::clearNewTargetAppPath() {
    newAppPath_.clear();
    emit changed();
}

void AskAITargetsModel::setNewTargetURLTemplate(std::string text) {
    newURLTemplate_ = std::move(text);
    emit changed();
}

void AskAITargetsModel::setNewTargetPromptPrefix(std::string text) {
    newPromptPrefix_ = std::move(text);
    emit changed();
}

void AskAITargetsModel::setNewTargetSendNewChat(bool on) {
    newSendNewChat_ = on;
    emit changed();
}

void AskAITargetsModel::setNewTargetAutoSubmit(bool on) {
    newAutoSubmit_ = on;
    emit changed();
}

// A name is required in every mode. A desktop target also needs an identifier or a path, either
// one being enough, and a web target a valid address; an inline target needs nothing more.
bool AskAITargetsModel::canAddCustomTarget() const {
    if (trimmedTargetText(newName_).empty()) {
        return false;
    }
    switch (newMode_) {
        case AskAILaunchMode::desktopApp:
            return !trimmedTargetText(newBundleID_).empty() || !trimmedTargetText(newAppPath_).empty();
        case AskAILaunchMode::webURL:
            return SearchTemplate::isValidTemplate(trimmedTargetText(newURLTemplate_));
        case AskAILaunchMode::inlineAPI:
            return true;
    }
    return false;
}

void AskAITargetsModel::addCustomTarget() {
    if (!canAddCustomTarget()) {
        return;
    }
    AskAITargetConfig target;
    // The random part keeps ids of custom targets apart. The prefix is not what marks a target as
    // the user's own: isBuiltIn() goes by the preset ids.
    target.id = std::string(customIDPrefix) + unicode::toLower(Uuid::random().toString());
    target.name = trimmedTargetText(newName_);
    target.launchMode = newMode_;
    // Only the fields of the chosen mode reach the target.
    switch (newMode_) {
        case AskAILaunchMode::desktopApp:
            target.bundleIdentifier = trimmedTargetText(newBundleID_);
            target.appPath = trimmedTargetText(newAppPath_);
            target.sendNewChatShortcut = newSendNewChat_;
            target.autoSubmit = newAutoSubmit_;
            break;
        case AskAILaunchMode::webURL:
            target.urlTemplate = trimmedTargetText(newURLTemplate_);
            break;
        case AskAILaunchMode::inlineAPI:
            target.promptPrefix = trimmedTargetText(newPromptPrefix_);
            break;
    }
    target.enabled = true;
    // Appending and activating happen in one update, so no state is stored in which the new target
    // exists but is not yet active.
    surface_.updateConfig([&target](AppConfig& config) {
        config.ai.askAI.targets.push_back(target);
        config.ai.askAI.activeTargetID = target.id;
    });
    // From here on the form fields are empty, so the notice below takes the name from the local
    // target.
    resetNewTargetForm();
    refreshInstalledAppStatus();
    syncActiveTargetDrafts();
    surface_.showNotice(isChinese() ? "已添加并启用 AI 目标「" + target.name + "」"
                                    : "Added and activated AI target \"" + target.name + "\"");
    emit changed();
}

void AskAITargetsModel::submitAddForm() {
    if (canAddCustomTarget()) {
        addCustomTarget();
    }
}

// Clears the typed values but keeps the chosen mode and whether the form is open, so another
// target of the same kind can be added straight away.
void AskAITargetsModel::resetNewTargetForm() {
    newName_.clear();
    newBundleID_.clear();
    newAppPath_.clear();
    newURLTemplate_.clear();
    newPromptPrefix_.clear();
    newSendNewChat_ = false;
    newAutoSubmit_ = false;
    emit changed();
}

void AskAITargetsModel::applyChosenDesktopFile(const std::string& path) {
    const std::optional<DesktopEntry> entry = surface_.desktopEntryAtFile(path);
    if (!entry) {
        surface_.showWarningNotice(
            text("无法读取所选文件：它不是可启动的应用桌面文件（.desktop）",
                 "The chosen file cannot be read as an application desktop file (.desktop)"));
        return;
    }
    newAppPath_ = path;
    newBundleID_ = trimmedTargetText(entry->id);
    // An entry without a usable name leaves the name already typed in the form.
    if (std::string name = DesktopApplications::localizedName(*entry, surface_.config().language);
        !name.empty()) {
        newName_ = std::move(name);
    }
    // The form can still be completed, because canAddCustomTarget() accepts a path without an
    // identifier.
    if (newBundleID_.empty()) {
        surface_.showNotice(
            text("已选择应用路径（未检测到桌面文件 ID）", "Selected app path (desktop file ID unavailable)"));
    }
    emit changed();
}

URLTemplateStatus AskAITargetsModel::urlTemplateStatus() const {
    const std::string trimmed = trimmedTargetText(newURLTemplate_);
    if (trimmed.empty()) {
        return URLTemplateStatus::none;
    }
    // Validity is tested before the placeholder search, so an unusable address that contains a
    // placeholder is reported as invalid.
    if (!SearchTemplate::isValidTemplate(trimmed)) {
        return URLTemplateStatus::invalid;
    }
    if (trimmed.find(SearchTemplate::placeholder) != std::string::npos ||
        trimmed.find(SearchTemplate::mustachePlaceholder) != std::string::npos) {
        return URLTemplateStatus::withPlaceholder;
    }
    return URLTemplateStatus::plainPage;
}

std::string AskAITargetsModel::urlTemplateStatusText() const {
    switch (urlTemplateStatus()) {
        case URLTemplateStatus::none:
            return {};
        case URLTemplateStatus::invalid:
            return isChinese() ? "URL 格式无效，示例：" + std::string(exampleTemplate) + " 或 " +
                                     std::string(exampleWebPage)
                               : "Invalid URL. Example: " + std::string(exampleTemplate) + " or " +
                                     std::string(exampleWebPage);
        case URLTemplateStatus::withPlaceholder:
            return text("URL 模板有效，将自动把选中文本按 RFC 3986 编码填入占位符",
                        "Valid template — selection will be RFC 3986 encoded into the placeholder");
        case URLTemplateStatus::plainPage:
            return text("纯网页 AI 地址有效，将打开网页并自动备好剪贴板以便粘贴",
                        "Valid web AI URL — opens the page with your prompt ready to paste");
    }
    return {};
}

void AskAITargetsModel::settingsChanged() {
    const AskAIConfig& askAI = surface_.config().ai.askAI;
    // The three comparisons must come before rememberSeenSettings(), which overwrites the copies
    // they are made against.
    const bool activeMoved = askAI.activeTargetID != seenActiveID_;
    const bool targetsMoved = askAI.targets != seenTargets_;
    const bool inlineMoved = askAI.inlineSystemPrompt != seenInlinePrompt_;
    // Done even while hidden, so that a later report is compared with the latest settings and not
    // with an old state.
    rememberSeenSettings();
    if (!shown_) {
        return;
    }
    // This ignores the focus: the draft and editingTargetID_ have to follow the active target
    // together.
    if (activeMoved) {
        syncActiveTargetDrafts();
    }
    if (targetsMoved) {
        refreshInstalledAppStatus();
        // A delayed save can fire in the middle of typing. If "abc " is stored as "abc", reloading
        // it into the focused field would take away the space just typed.
        if (focused_ != AskAIField::activePromptPrefix) {
            syncActiveTargetDrafts();
        }
    }
    if (inlineMoved && focused_ != AskAIField::inlineSystemPrompt) {
        inlinePromptDraft_ = askAI.inlineSystemPrompt;
    }
    emit changed();
}

// The id and the draft are set as a pair, because commitActivePromptPrefix() writes the draft to
// the target named by that id.
void AskAITargetsModel::syncActiveTargetDrafts() {
    const AskAITargetConfig active = activeTarget();
    editingTargetID_ = active.id;
    promptPrefixDraft_ = active.promptPrefix;
}

// Holds full copies, since settingsChanged() has to tell which part of the settings moved after
// the old values are gone.
void AskAITargetsModel::rememberSeenSettings() {
    const AskAIConfig& askAI = surface_.config().ai.askAI;
    seenActiveID_ = askAI.activeTargetID;
    seenTargets_ = askAI.targets;
    seenInlinePrompt_ = askAI.inlineSystemPrompt;
}

}  // namespace glimmet
