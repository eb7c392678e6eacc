#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/models/ControlSurface.h"
#include "app/platform/OnDeviceTranslation.h"

namespace glimmet {

// The on-device engine's language packs as the translate page shows them: for the target and the
// secondary language, the pairs into each, whether each is installed and the package that brings
// it. Asked of the system (off the main thread) only while the on-device engine is chosen, and
// again when the languages change. Main thread.
class LanguagePacksModel {
  public:
    using Pack = OnDeviceTranslation::LanguagePack;
    struct Into {
        std::string target;
        // None while the system is asked.
        std::optional<std::vector<Pack>> packs;
        bool operator==(const Into&) const = default;
    };

    explicit LanguagePacksModel(ControlSurface& surface);
    ~LanguagePacksModel();
    LanguagePacksModel(const LanguagePacksModel&) = delete;
    LanguagePacksModel& operator=(const LanguagePacksModel&) = delete;

    // After an answer arrived.
    std::function<void()> onChange;

    // Asks when the on-device engine is chosen and the languages differ from the last ask; `force`
    // (the refresh button, the page shown again) asks again whatever changed (a pack installed
    // since), keeping the rows shown until the answer.
    void refresh(bool force = false);
    const std::vector<Into>& intos() const { return intos_; }

    // The packs worth a row: the installed ones, then those from a language the page offers.
    static std::vector<Pack> shown(const std::vector<Pack>& packs);
    static std::string pairTitle(const Pack& pack, bool isChineseUI);
    static std::string installedText(bool isChineseUI);
    static std::string missingText(const Pack& pack, bool isChineseUI);
    static std::string intoTitle(const std::string& target, bool isChineseUI);
    static std::string noPairText(const std::string& target, bool isChineseUI);

  private:
    ControlSurface& surface_;
    std::vector<Into> intos_;
    const std::shared_ptr<bool> life_ = std::make_shared<bool>(true);
};

}  // namespace glimmet
