#pragma once

#include <QWidget>
#include <functional>

class QLabel;
class QListWidget;

namespace glimmet {

class MainWindowModel;

// The main window: a sidebar of pages beside the selected page. Closing it only hides it; the
// program keeps running in the tray.
class MainWindow final : public QWidget {
    Q_OBJECT

  public:
    static constexpr QSize defaultSize{1120, 700};
    static constexpr QSize minimumWindowSize{960, 600};

    explicit MainWindow(MainWindowModel& model, QWidget* parent = nullptr);

    // Called when the window may have become visible or hidden (shown, hidden, minimised).
    std::function<void()> onVisibilityChanged;
    // Called when a close hides the window, just before it is hidden.
    std::function<void()> onCloseRequested;

    // Shown, not minimised and mapped.
    bool countsAsVisible() const;
    // The titles in the current interface language.
    void retranslate();

  protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void showSelectedPage();
    void notifyVisibility();

    MainWindowModel& model_;
    QListWidget* sidebar_ = nullptr;
    QLabel* pageTitle_ = nullptr;
    QLabel* versionLabel_ = nullptr;
};

// The title key of a page in the string tables.
const char* pageTitleKey(int pageIndex);

}  // namespace glimmet
