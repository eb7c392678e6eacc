#pragma once

#include <QObject>
#include <string>

#include "core/model/SettingsEnums.h"

namespace glimmet {

// The interface language and colour scheme that the windows follow.
class AppearanceState final : public QObject {
    Q_OBJECT

  public:
    AppearanceState(std::string language, AppearanceScheme scheme)
        : language_(std::move(language)), scheme_(scheme) {}

    const std::string& language() const { return language_; }
    AppearanceScheme scheme() const { return scheme_; }

    // Publishes only what really changed.
    void sync(const std::string& language, AppearanceScheme scheme);

  signals:
    void languageChanged();
    void schemeChanged();

  private:
    std::string language_;
    AppearanceScheme scheme_;
};

}  // namespace glimmet
