#pragma once

#include <QHBoxLayout>
#include <QSplitter>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "app/models/ControlSurface.h"
#include "app/ui/ScrollPositions.h"
#include "app/ui/ThemedScrollBars.h"

class QMessageBox;

namespace glimmet {

class MainSidebar;
class NoticeToast;

// The main window: the sidebar beside the selected page, the passing notice over the page's foot
// and the error alert. Each page's widget is made when the page is selected and destroyed when
// another is, so what was typed on a page and not applied is dropped. Closing the window only
// hides it; the program keeps running in the tray. The page goes too, with all it holds, and is
// built again, scrolled where it was, when the window shows again.
class MainWindow final : public QWidget {
    Q_OBJECT

  public:
    static constexpr QSize defaultSize{1120, 700};
    static constexpr QSize minimumWindowSize{960, 600};

    explicit MainWindow(ControlSurface& surface, QWidget* parent = nullptr);
    ~MainWindow() override;

    // Called when the window may have become visible or hidden (shown, hidden, minimised).
    std::function<void()> onVisibilityChanged;
    // Called when a close hides the window, just before it is hidden.
    std::function<void()> onCloseRequested;
    // Called once the page of a closed window is gone, so that what it held can go back to the
    // system.
    std::function<void()> onPageReleased;

    // Showing builds the page again when a close released it.
    void setVisible(bool visible) override;
    // Shown, not minimised and mapped.
    bool countsAsVisible() const;
    // The title in the current interface language.
    void retranslate();
    // Puts the keyboard on the shown page's own scrolling content: never on one of its controls or
    // on the sidebar's switches, which the next Space would flip.
    void focusPageContent();

    MainSidebar& sidebar() const { return *sidebar_; }
    // None while the window is closed.
    QWidget* page() const { return page_.get(); }
    MainPage shownPage() const { return shownPage_; }
    NoticeToast* toast() const { return toast_.get(); }
    QMessageBox* alert() const { return alert_.get(); }

  protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void showSelectedPage();
    void buildPage();
    // Out of the tree now, deleted on the next turn: the click that led here may come from inside
    // it. Kept meanwhile, so it never outlives the window and the surface it shows.
    void retirePage();
    void releaseClosedPage();
    void showNotice();
    void showError();
    void placeToast();
    void notifyVisibility();

    ControlSurface& surface_;
    // Every scroll bar of the program's themed windows, a page's rebuilt later among them, in the
    // theme's colours.
    ThemedScrollBars scrollBars_;
    QHBoxLayout* layout_ = nullptr;
    QSplitter splitter_;
    MainSidebar* sidebar_ = nullptr;
    QWidget* pageColumn_ = nullptr;
    std::unique_ptr<QWidget> page_;
    // Pages just replaced, until the event loop's next turn.
    std::vector<std::unique_ptr<QWidget>> retiredPages_;
    MainPage shownPage_ = MainPage::overview;
    // Where the page released at a close stood, for the one built at the next show.
    ScrollPositions closedScroll_;
    std::unique_ptr<NoticeToast> toast_;
    std::unique_ptr<QMessageBox> alert_;
};

}  // namespace glimmet
