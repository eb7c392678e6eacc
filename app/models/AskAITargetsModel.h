#pragma once

#include <QObject>
#include <array>
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/models/ControlSurface.h"
#include "core/config/AskAITargetConfig.h"
#include "core/support/Enumeration.h"

namespace glimmet {

// Which launch mode the AI page's target list shows.
enum class TargetListFilter { all, desktopApp, webURL, inlineAPI };

template <>
struct EnumCases<TargetListFilter> {
    static constexpr std::array values{TargetListFilter::all, TargetListFilter::desktopApp,
                                       TargetListFilter::webURL, TargetListFilter::inlineAPI};
    static constexpr std::array<std::string_view, values.size()> names{"all", "desktopApp", "webURL",
                                                                       "inlineAPI"};
};

// The text inputs of the ask-AI section that can hold the keyboard focus.
enum class AskAIField {
    activePromptPrefix,
    inlineSystemPrompt,
    newTargetName,
    newTargetBundleID,
    newTargetURL,
    newTargetPromptPrefix
};

template <>
struct EnumCases<AskAIField> {
    static constexpr std::array values{AskAIField::activePromptPrefix, AskAIField::inlineSystemPrompt,
                                       AskAIField::newTargetName,      AskAIField::newTargetBundleID,
                                       AskAIField::newTargetURL,       AskAIField::newTargetPromptPrefix};
    static constexpr std::array<std::string_view, values.size()> names{
        "activePromptPrefix", "inlineSystemPrompt", "newTargetName",
        "newTargetBundleID",  "newTargetURL",       "newTargetPromptPrefix"};
};

// What the add form says about a typed web address: nothing typed, not usable, a template with
// a placeholder, or a page that opens as it is.
enum class URLTemplateStatus { none, invalid, withPlaceholder, plainPage };

template <>
struct EnumCases<URLTemplateStatus> {
    static constexpr std::array values{URLTemplateStatus::none, URLTemplateStatus::invalid,
                                       URLTemplateStatus::withPlaceholder, URLTemplateStatus::plainPage};
    static constexpr std::array<std::string_view, values.size()> names{"none", "invalid", "withPlaceholder",
                                                                       "plainPage"};
};

// The ask-AI part of the AI page: where the ask-AI action sends a selection (the targets, the
// active one and its options, the capsule switch) and the form that adds a custom target. Drafts
// of the two prompt fields reach the settings on Return, focus loss, leaving the page and 350 ms
// after the last edit. Main thread.
class AskAITargetsModel final : public QObject {
    Q_OBJECT

  public:
    static constexpr std::chrono::milliseconds draftSaveDelay{350};
    static constexpr std::string_view customIDPrefix = "custom-ai.";
    static constexpr std::string_view fallbackTargetID = "chatgpt-web";

    explicit AskAITargetsModel(ControlSurface& surface);
    ~AskAITargetsModel() override;

    // The ids of the built-in presets; a target with another id is the user's own.
    static const std::set<std::string, std::less<>>& builtInTargetIDs();
    static bool isBuiltIn(std::string_view id);

    bool isChinese() const;
    std::string text(std::string_view chinese, std::string_view english) const;
    std::string filterTitle(TargetListFilter filter) const;
    std::string launchModeLabel(AskAILaunchMode mode) const;
    // The line under "Default Ask AI Target" for the active target's mode.
    std::string launchModeExplanation(AskAILaunchMode mode) const;

    // Lifecycle.
    void appear();
    // Commits both drafts and drops their pending saves.
    void disappear();
    bool isShown() const { return shown_; }
    std::optional<AskAIField> focusedField() const { return focused_; }
    void setFocusedField(std::optional<AskAIField> field);

    // The capsule switch.
    bool isShownInCapsule() const;
    void setShownInCapsule(bool shown);

    // Targets.
    AskAITargetConfig activeTarget() const;
    std::string activeTargetID() const { return activeTarget().id; }
    std::vector<AskAITargetConfig> pickerTargets() const;
    std::vector<AskAITargetConfig> filteredTargets() const;
    TargetListFilter filter() const { return filter_; }
    void setFilter(TargetListFilter filter);
    std::size_t targetCount() const;
    std::size_t enabledCount() const;
    // The picker and the Set Active buttons: the typed prefix goes to the previous target first.
    void chooseTarget(const std::string& id);
    bool isTargetEnabled(const std::string& id) const;
    // The only enabled target: its switch is off limits.
    bool isLastEnabled(const AskAITargetConfig& target) const;
    void setTargetEnabled(const std::string& id, bool enabled);
    void deleteCustomTarget(const std::string& id);
    // Detect Apps: the installed states read again, and a notice.
    void detectApps();
    const std::map<std::string, bool>& installedAppStatus() const { return installed_; }
    bool isTargetInstalled(const AskAITargetConfig& target);
    // The line under a target's name; for a desktop target the desktop file that starts it, or
    // that it has no Linux version.
    std::string targetDetailText(const AskAITargetConfig& target);
    // A target's name in the interface's language (a built-in one under its preset name).
    std::string targetName(const AskAITargetConfig& target) const;
    // The icon of an installed desktop target's application.
    std::optional<ApplicationIcon> targetIcon(const AskAITargetConfig& target);
    void refreshInstalledAppStatus();

    // The active target's options.
    const std::string& editingTargetID() const { return editingTargetID_; }
    const std::string& promptPrefixDraft() const { return promptPrefixDraft_; }
    const std::string& inlineSystemPromptDraft() const { return inlinePromptDraft_; }
    void editPromptPrefix(std::string text);
    void editInlineSystemPrompt(std::string text);
    void commitActivePromptPrefix();
    void commitInlineSystemPrompt();
    // Every draft of the section stored now (a run of the page's playground does this first).
    bool commitDrafts();
    bool isPromptPrefixSavePending() const;
    bool isInlinePromptSavePending() const;
    void setSendNewChat(bool on);
    void setAutoSubmit(bool on);

    // The add form.
    bool isAddFormExpanded() const { return addExpanded_; }
    void toggleAddForm();
    AskAILaunchMode newTargetMode() const { return newMode_; }
    void setNewTargetMode(AskAILaunchMode mode);
    const std::string& newTargetName() const { return newName_; }
    const std::string& newTargetBundleID() const { return newBundleID_; }
    const std::string& newTargetAppPath() const { return newAppPath_; }
    const std::string& newTargetURLTemplate() const { return newURLTemplate_; }
    const std::string& newTargetPromptPrefix() const { return newPromptPrefix_; }
    bool newTargetSendNewChat() const { return newSendNewChat_; }
    bool newTargetAutoSubmit() const { return newAutoSubmit_; }
    void setNewTargetName(std::string text);
    void setNewTargetBundleID(std::string text);
    void clearNewTargetAppPath();
    void setNewTargetURLTemplate(std::string text);
    void setNewTargetPromptPrefix(std::string text);
    void setNewTargetSendNewChat(bool on);
    void setNewTargetAutoSubmit(bool on);
    bool canAddCustomTarget() const;
    void addCustomTarget();
    // Return in a field of the web or inline block adds when the form is complete.
    void submitAddForm();
    void resetNewTargetForm();
    // A desktop file the user chose: its id, path and name fill the form; any other file is
    // refused with a notice and changes nothing.
    void applyChosenDesktopFile(const std::string& path);
    URLTemplateStatus urlTemplateStatus() const;
    std::string urlTemplateStatusText() const;

  signals:
    void changed();

  private:
    void settingsChanged();
    void syncActiveTargetDrafts();
    void rememberSeenSettings();

    ControlSurface& surface_;
    bool shown_ = false;
    std::optional<AskAIField> focused_;
    TargetListFilter filter_ = TargetListFilter::all;
    std::map<std::string, bool> installed_;
    std::string editingTargetID_;
    std::string promptPrefixDraft_;
    std::string inlinePromptDraft_;
    std::unique_ptr<ScheduledCall> prefixSave_;
    std::unique_ptr<ScheduledCall> inlineSave_;

    std::string seenActiveID_;
    std::vector<AskAITargetConfig> seenTargets_;
    std::string seenInlinePrompt_;

    bool addExpanded_ = false;
    AskAILaunchMode newMode_ = AskAILaunchMode::desktopApp;
    std::string newName_;
    std::string newBundleID_;
    std::string newAppPath_;
    std::string newURLTemplate_;
    std::string newPromptPrefix_;
    bool newSendNewChat_ = false;
    bool newAutoSubmit_ = false;
};

}  // namespace glimmet
