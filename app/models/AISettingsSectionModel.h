#pragma once

#include <QObject>
#include <string>

#include "app/models/AIEndpointBinding.h"
#include "app/models/ControlSurface.h"
#include "app/models/EndpointEditorModel.h"

namespace glimmet {

// The settings page's AI model section: the shared endpoint editor with the section's presets,
// and what only this section shows: the switch that reuses the translation engine's endpoint,
// the status tags, the key field's placeholder and the card of the inherited endpoint. Main thread.
class AISettingsSectionModel final : public QObject {
    Q_OBJECT

  public:
    explicit AISettingsSectionModel(ControlSurface& surface);
    ~AISettingsSectionModel() override;

    EndpointEditorModel& editor() { return editor_; }
    const EndpointEditorModel& editor() const { return editor_; }
    bool isChinese() const;

    // The stored switch; with it on the endpoint block is hidden and the translation's is used.
    bool reusesTranslateEndpoint() const;
    void setReuseTranslateEndpoint(bool reuse);

    // The translation engine's OpenAI key is stored (read anew each time).
    bool hasTranslateKey() const;
    // What AI requests would use with the drafts laid over the stored settings.
    ResolvedAIConfig resolved() const;
    // Requests would go straight to this machine or the local network, past any proxy.
    bool lanDirect() const;
    // The "fallback key" tag of the heading: the AI settings borrow the translation's key.
    bool showsFallbackTag() const;
    AIKeyBadge keyBadge() const;
    std::string keyFieldPlaceholder() const;

    // The inherited endpoint while the switch is on: the translation's base URL and model as
    // stored, and whether requests can go out (a key, or a local endpoint that needs none).
    std::string inheritedEndpoint() const;
    bool inheritedEndpointReady() const;

    void openTranslatePage();
    void openAIPage();

    void appear();
    void disappear();

  signals:
    void changed();

  private:
    AIEndpointFacts facts() const;
    ControlSurface& surface_;
    EndpointEditorModel editor_;
};

}  // namespace glimmet
