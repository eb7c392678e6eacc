#pragma once

#include <QObject>
#include <cstdint>
#include <string>

#include "app/models/AppearanceState.h"
#include "app/models/MainPage.h"

namespace glimmet {

// What the main window shows and asks for: the selected page, the interface language and the
// version line. Its owner (the coordinator) publishes the page and answers the window's requests.
class MainWindowModel final : public QObject {
    Q_OBJECT

  public:
    MainWindowModel(const AppearanceState& appearance, std::string versionString, std::int64_t buildNumber)
        : appearance_(appearance), versionString_(std::move(versionString)), buildNumber_(buildNumber) {}

    const AppearanceState& appearance() const { return appearance_; }
    const std::string& language() const { return appearance_.language(); }
    const std::string& versionString() const { return versionString_; }
    std::int64_t buildNumber() const { return buildNumber_; }

    MainPage selectedPage() const { return selectedPage_; }
    // Publishes the page the window shows; the same page again notifies nobody.
    void setSelectedPage(MainPage page);

    // The user picked a page; the owner decides and publishes it.
    void requestPage(MainPage page) { emit pageRequested(page); }

  signals:
    void selectedPageChanged();
    void pageRequested(glimmet::MainPage page);

  private:
    const AppearanceState& appearance_;
    const std::string versionString_;
    const std::int64_t buildNumber_;
    MainPage selectedPage_ = MainPage::overview;
};

}  // namespace glimmet
