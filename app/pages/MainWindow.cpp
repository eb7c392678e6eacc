#include "app/pages/MainWindow.h"

#include <QAbstractScrollArea>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include "app/localization/Localization.h"
#include "app/models/SurfaceTexts.h"
#include "app/pages/MainPages.h"
#include "app/ui/GlimmetAppearance.h"
#include "app/ui/MainSidebar.h"
#include "app/ui/NoticeToast.h"
#include "app/ui/PathBreaks.h"
#include "app/ui/SurfaceWidgets.h"

namespace glimmet {
namespace {

// The right-hand column, on the canvas colour, holding the page.
class MainPageColumn final : public QWidget {
  public:
    MainPageColumn() : layout_(this) {
        layout_.setContentsMargins(0, 0, 0, 0);
        layout_.setSpacing(0);
    }
    QVBoxLayout& layout() { return layout_; }

  protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), glimmetTheme(*this).canvas()); }

  private:
    QVBoxLayout layout_;
};

// The page's outermost scrolling area, where keys scroll and change nothing; the page itself when
// it has none.
QWidget& pageContent(QWidget& page) {
    for (QAbstractScrollArea* area : page.findChildren<QAbstractScrollArea*>()) {
        bool outermost = true;
        for (QWidget* parent = area->parentWidget(); parent != nullptr && parent != &page;
             parent = parent->parentWidget()) {
            outermost = outermost && qobject_cast<QAbstractScrollArea*>(parent) == nullptr;
        }
        if (outermost) {
            return *area;
        }
    }
    return page;
}

}  // namespace

MainWindow::MainWindow(ControlSurface& surface, QWidget* parent)
    : QWidget(parent), surface_(surface), splitter_(Qt::Horizontal) {
    setObjectName(QStringLiteral("GlimmetMainWindow"));
    resize(defaultSize);
    setMinimumSize(minimumWindowSize);

    auto layout = std::make_unique<QHBoxLayout>(this);
    layout_ = layout.release();
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->addWidget(&splitter_);
    splitter_.setChildrenCollapsible(false);
    splitter_.setHandleWidth(1);

    auto sidebar = std::make_unique<MainSidebar>(surface_);
    sidebar_ = sidebar.get();
    splitter_.addWidget(sidebar.release());
    auto column = std::make_unique<MainPageColumn>();
    pageColumn_ = column.get();
    pageColumn_->installEventFilter(this);
    splitter_.addWidget(column.release());
    splitter_.setStretchFactor(0, 0);
    splitter_.setStretchFactor(1, 1);
    splitter_.setSizes({MainSidebar::idealColumnWidth, defaultSize.width() - MainSidebar::idealColumnWidth});

    connect(&surface_, &ControlSurface::selectedPageChanged, this, &MainWindow::showSelectedPage);
    connect(&surface_, &ControlSurface::noticeChanged, this, &MainWindow::showNotice);
    connect(&surface_, &ControlSurface::errorChanged, this, &MainWindow::showError);
    connect(&surface_, &ControlSurface::stateChanged, this, &MainWindow::retranslate);
    retranslate();
    shownPage_ = surface_.selectedPage();
    buildPage();
    showNotice();
    showError();
}

MainWindow::~MainWindow() {
    // The alert and the toast go before the widgets they refer to.
    alert_.reset();
    toast_.reset();
    page_.reset();
    retiredPages_.clear();
}

void MainWindow::retranslate() {
    setWindowTitle(QString::fromStdString(L("Glimmet")));
}

void MainWindow::showSelectedPage() {
    const MainPage page = surface_.selectedPage();
    if (page == shownPage_ && page_) {
        return;
    }
    if (!page_ && !isVisible()) {
        // Closed: the page is built when the window shows, at the top when it is another one.
        if (page != shownPage_) {
            closedScroll_ = {};
        }
        shownPage_ = page;
        return;
    }
    shownPage_ = page;
    // The keyboard stays in the sidebar when the user is there; from the page that goes, or from
    // nowhere, it moves to the new page rather than to whatever follows in the tab order.
    QWidget* const focused = focusWidget();
    const bool focusFollowsPage = focused == nullptr || (page_ && page_->isAncestorOf(focused));
    retirePage();
    buildPage();
    if (focusFollowsPage) {
        focusPageContent();
    }
}

void MainWindow::buildPage() {
    page_ = mainPageFactory(shownPage_)(surface_);
    static_cast<MainPageColumn*>(pageColumn_)->layout().addWidget(page_.get());
    if (toast_) {
        toast_->raise();
    }
}

void MainWindow::retirePage() {
    if (!page_) {
        return;
    }
    static_cast<MainPageColumn*>(pageColumn_)->layout().removeWidget(page_.get());
    page_->hide();
    // Out of the tree now, deleted on the next turn: the click that chose the page may come from
    // inside it. Kept here meanwhile, so it never outlives the window and the surface it shows.
    page_->setParent(nullptr);
    retiredPages_.push_back(std::move(page_));
    QTimer::singleShot(0, this, [this] { retiredPages_.clear(); });
}

void MainWindow::releaseClosedPage() {
    if (isVisible() || !page_) {
        return;
    }
    closedScroll_ = ScrollPositions::of(page_.get());
    retirePage();
    // The native window and its backing store (a shared image the size of the window) go too;
    // showing makes them again where the window was, rather than where the window manager places
    // a new one.
    const QPoint position = pos();
    destroy();
    move(position);
    QTimer::singleShot(0, this, [this] {
        if (!page_ && onPageReleased) {
            onPageReleased();
        }
    });
}

void MainWindow::setVisible(bool visible) {
    if (visible && !page_) {
        buildPage();
        closedScroll_.restoreIn(*page_);
        closedScroll_ = {};
    }
    QWidget::setVisible(visible);
}

void MainWindow::focusPageContent() {
    if (!page_) {
        return;
    }
    // A page that put the keyboard somewhere of its own (a search field) keeps it there.
    if (QWidget* focused = focusWidget(); focused != nullptr && page_->isAncestorOf(focused)) {
        return;
    }
    pageContent(*page_).setFocus(Qt::OtherFocusReason);
}

void MainWindow::showNotice() {
    const std::optional<std::string> notice = surface_.noticeMessage();
    if (toast_) {
        toast_->hide();
        toast_->setParent(nullptr);
        toast_.release()->deleteLater();
    }
    if (!notice || notice->empty()) {
        return;
    }
    const SurfaceTexts texts(std::nullopt, surface_.config().language);
    ControlSurface* surface = &surface_;
    toast_ = std::make_unique<NoticeToast>(
        QString::fromStdString(*notice), QString::fromStdString(texts.key("收起")),
        [surface] { surface->clearNotice(); }, pageColumn_, surface_.noticeIsWarning());
    placeToast();
    toast_->show();
    toast_->raise();
}

void MainWindow::placeToast() {
    if (!toast_) {
        return;
    }
    const QSize hint = toast_->sizeHint();
    const int width = std::min(hint.width(), pageColumn_->width() - 48);
    const int height =
        toast_->hasHeightForWidth() ? std::max(hint.height(), toast_->heightForWidth(width)) : hint.height();
    toast_->setGeometry((pageColumn_->width() - width) / 2, pageColumn_->height() - 20 - height, width,
                        height);
}

void MainWindow::showError() {
    const std::optional<std::string> error = surface_.errorMessage();
    if (!error) {
        if (alert_) {
            alert_->hide();
            alert_.release()->deleteLater();
        }
        return;
    }
    const SurfaceTexts texts(std::nullopt, surface_.config().language);
    if (!alert_) {
        alert_ = std::make_unique<QMessageBox>(this);
        alert_->setObjectName(QStringLiteral("errorAlert"));
        alert_->setIcon(QMessageBox::NoIcon);
        alert_->setWindowModality(Qt::WindowModal);
        // A message box sizes itself to its text: a short message would cut the title bar's text.
        alert_->setStyleSheet(QStringLiteral("QLabel { min-width: 300px; }"));
        QPushButton* ok =
            alert_->addButton(QString::fromStdString(texts.key("确定")), QMessageBox::RejectRole);
        ok->setObjectName(QStringLiteral("errorAlertOK"));
        ControlSurface* surface = &surface_;
        connect(alert_.get(), &QMessageBox::finished, this, [surface] {
            if (surface->errorMessage()) {
                surface->clearError();
            }
        });
    }
    alert_->setWindowTitle(QString::fromStdString(texts.pair("提示", "Notice")));
    alert_->setText(QString::fromStdString(texts.pair("提示", "Notice")));
    // A path in the message breaks at its separators.
    alert_->setInformativeText(withPathBreaks(QString::fromStdString(*error)));
    alert_->open();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == pageColumn_ && event->type() == QEvent::Resize) {
        placeToast();
    }
    return QWidget::eventFilter(watched, event);
}

bool MainWindow::countsAsVisible() const {
    return isVisible() && !isMinimized();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // Accepted: an accepted close only hides a window that is not deleted on close, and a quit asks
    // every window to close first and gives up at the first one that refuses.
    event->accept();
    if (onCloseRequested) {
        onCloseRequested();
    }
    // The page and all it holds go once the window is hidden, unless it shows again first.
    QTimer::singleShot(0, this, &MainWindow::releaseClosedPage);
}

void MainWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    notifyVisibility();
}

void MainWindow::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    notifyVisibility();
}

void MainWindow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange) {
        notifyVisibility();
    }
}

void MainWindow::notifyVisibility() {
    if (onVisibilityChanged) {
        onVisibilityChanged();
    }
}

}  // namespace glimmet
