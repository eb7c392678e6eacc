#include "app/models/SurfaceTexts.h"

#include "app/localization/Localization.h"

namespace glimmet {

std::string SurfaceTexts::key(std::string_view zh) const {
    return lookupLanguage_ ? L(zh, std::string_view(*lookupLanguage_)) : L(zh);
}

std::string SurfaceTexts::pair(std::string_view zh, std::string_view en) const {
    std::string translated = key(zh);
    if (translated != zh) {
        return translated;
    }
    return isChinese() ? std::string(zh) : std::string(en);
}

bool SurfaceTexts::isChinese() const {
    return isChineseLanguage(configLanguage_);
}

}  // namespace glimmet
