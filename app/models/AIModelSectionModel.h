#pragma once

#include <QObject>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/chat/ResolvedAIConfig.h"
#include "app/models/AIEndpointBinding.h"
#include "app/models/ControlSurface.h"
#include "app/models/EndpointEditorModel.h"

namespace glimmet {

// The AI page's model endpoint card: the shared endpoint editor plus what only the AI endpoint
// has (reuse of the translation endpoint, the inherited panel, the key badge and tags, the
// temperature and time-out), and the effective endpoint and model the header and the playground
// show. Main thread.
class AIModelSectionModel final : public QObject {
    Q_OBJECT

  public:
    explicit AIModelSectionModel(ControlSurface& surface);
    ~AIModelSectionModel() override;

    EndpointEditorModel& editor() { return *editor_; }
    const EndpointEditorModel& editor() const { return *editor_; }
    bool isChinese() const;

    // The page came on screen / went.
    void appear();
    void disappear();

    // The endpoint, model and key the drafts would use: the stored model settings with the
    // non-blank drafts laid over them, resolved with the stored translation settings.
    ResolvedAIConfig resolved() const;
    bool reusesTranslateEndpoint() const;
    // Whether requests would go to this machine or the local network (the LAN tag and hint).
    bool effectiveEndpointIsLocalOrLAN() const;
    // The model requests would use (the header tag, the playground).
    std::string effectiveModelName() const;
    // The header tag: the active ask-AI target's name and the effective model.
    std::string headerTag() const;

    // The header's "Fallback Key" tag: the own endpoint borrows the translation key or endpoint.
    bool showsFallbackTag() const;
    AIKeyBadge keyBadge() const;
    bool hasTranslateKey() const { return hasTranslateKey_; }

    // The inherited panel, shown while the translation endpoint is reused.
    std::string inheritedEndpointLine() const;
    // Green dot: a translation key is stored or the translation endpoint is local.
    bool inheritedEndpointReady() const;

    // The reuse switch: written at once; the connection test's line goes.
    void setReuseTranslateEndpoint(bool reuse);
    void openTranslatePage();

    // The sliders write at once; the tags show the stored values.
    double temperatureSliderValue() const;
    double timeoutSliderValue() const;
    void setTemperature(double value);
    void setTimeout(double value);
    std::string temperatureTag() const;
    std::string timeoutTag() const;

    // Stores a typed AI key unless the translation endpoint is reused; false only when storing
    // failed (the key's status line says why).
    bool storeTypedKey();

    // Key presence of both accounts read again.
    void refreshKeyPresence();

    // The address the stored AI key belongs to, when the endpoint set now is another: the key is
    // not sent there until the person confirms it.
    std::optional<std::string> keyHeldForOtherAddress() const;
    // The line that says so, and the button's title.
    std::string keyHeldLine() const;
    std::string confirmKeyAddressTitle() const;
    // The person trusts the address set now: the stored key is used there.
    void confirmKeyAddress();

  signals:
    void changed();

  private:
    AIEndpointFacts facts() const;
    ControlSurface& surface_;
    std::unique_ptr<EndpointEditorModel> editor_;
    bool hasTranslateKey_ = false;
};

}  // namespace glimmet
