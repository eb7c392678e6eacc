#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/models/ControlSurface.h"
#include "core/model/ActionKind.h"
#include "core/support/Uuid.h"

namespace glimmet {

// The state and edits of the actions page's option drawers: the drafts of the add-engine form and
// of the media-library address, the Reminders list names and the access request. Settings change
// only through the surface, one edit per command. Main thread.
class ActionDrawersModel {
  public:
    explicit ActionDrawersModel(ControlSurface& surface);
    ~ActionDrawersModel();
    ActionDrawersModel(const ActionDrawersModel&) = delete;
    ActionDrawersModel& operator=(const ActionDrawersModel&) = delete;

    // Called after a state change that the drawers must be rebuilt for (typing is not one).
    std::function<void()> onStateChanged;
    // The random part of a new engine's id.
    std::function<Uuid()> makeUuid = &Uuid::random;

    bool isChineseUI() const;

    // The page's events.
    void pageShown();
    void expandedKindChanged(std::optional<ActionKind> expanded);
    // After the surface republished its state; `expanded` is the open drawer.
    void statePublished(std::optional<ActionKind> expanded);

    // Search engines. Ids are taken by value: the edit may remove the engine they came from.
    const std::string& newEngineName() const { return newEngineName_; }
    const std::string& newEngineTemplate() const { return newEngineTemplate_; }
    void setNewEngineName(std::string text) { newEngineName_ = std::move(text); }
    void setNewEngineTemplate(std::string text) { newEngineTemplate_ = std::move(text); }
    bool canAddSearchEngine() const;
    void addSearchEngine();
    void submitNewSearchEngine();
    void setActiveSearchEngine(std::string id);
    void setSearchEngineEnabled(std::string id, bool enabled);
    void deleteSearchEngine(std::string id);

    // Terminal.
    void setTerminalApp(TerminalApp app);
    void setTerminalRunMode(TerminalRunMode mode);
    void setConfirmDangerousCommands(bool value);
    void setShowOnlyForCommands(bool value);

    // Reminders.
    const std::vector<std::string>& availableReminderLists() const { return availableReminderLists_; }
    bool isRequestingRemindersAuth() const { return requesting_->value; }
    // The service is being asked again and has not answered yet.
    bool isLoadingReminderLists() const { return loadingReminderLists_; }
    void setReminderList(std::string name);
    void authorizeReminders();
    void refreshReminderLists();

    // The media-library address.
    const std::string& pallidoURLDraft() const { return pallidoURLDraft_; }
    void setPallidoURLDraft(std::string text) { pallidoURLDraft_ = std::move(text); }
    void savePallidoBaseURL();
    void clearPallidoBaseURL();

    // Ask AI and polish.
    void chooseAskAITarget(std::string id);
    void setAskAIAutoSubmit(bool value);
    void setAskAISendNewChatShortcut(bool value);
    void setPolishStyle(PolishStyle style);
    void setPolishShowInlineBubble(bool value);
    void setPolishAutoReplaceEditable(bool value);
    void setPolishOnlyShowForLongText(bool value);
    void openAIPage();

  private:
    // Outlives the model while an access request is pending.
    struct Flag {
        bool value = false;
    };

    void changed();
    // Asks the surface again; `then` runs after the names arrived, while the model lives.
    void loadReminderLists(std::function<void()> then = nullptr);
    const AppConfig& config() const { return surface_.config(); }

    ControlSurface& surface_;
    std::string newEngineName_;
    std::string newEngineTemplate_;
    std::vector<std::string> availableReminderLists_;
    std::shared_ptr<Flag> requesting_ = std::make_shared<Flag>();
    std::shared_ptr<Flag> alive_ = std::make_shared<Flag>(Flag{true});
    std::string pallidoURLDraft_;
    std::string lastPallidoBaseURL_;
    bool lastRemindersAuthorized_ = false;
    bool loadingReminderLists_ = false;
};

}  // namespace glimmet
