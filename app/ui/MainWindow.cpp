/*
 * Keeps a page list and a title in step with the window model. Choosing a row requests the page
 * from the model, whose selectedPageChanged signal brings control back to showSelectedPage() to
 * set the row and the title. A language change runs retranslate(), which rewrites the texts and
 * then refreshes the title the same way. Show, hide and window state events all end in one
 * visibility callback that carries no state, so its receiver has to ask for it.
 */
#include "app/ui/MainWindow.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

#include "app/models/MainWindowModel.h"
#include "app/ui/Localization.h"

namespace glimmet {
namespace {

// Indexed by sidebar row, so the order must match allCases<MainPage>().
constexpr const char* pageTitleKeys[] = {"概览", "动作库",     "翻译", "AI 助手",
                                         "规则", "自定义动作", "日志", "设置"};

QString localized(const char* key, const MainWindowModel& model) {
    return QString::fromStdString(L(key, model.language()));
}

}  // namespace

// An index outside the table, such as -1 or 8, yields the first key instead of reading past the
// array.
const char* pageTitleKey(int pageIndex) {
    constexpr int count = static_cast<int>(std::size(pageTitleKeys));
    return pageIndex >= 0 && pageIndex < count ? pageTitleKeys[pageIndex] : pageTitleKeys[0];
}

MainWindow::MainWindow(MainWindowModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    setObjectName(QStringLiteral("GlimmetMainWindow"));
    resize(defaultSize);
    setMinimumSize(minimumWindowSize);

    auto* layout = new QHBoxLayout(this);
    auto* side = new QVBoxLayout();
    sidebar_ = new QListWidget(this);
    sidebar_->setFixedWidth(220);
    // Items start empty, one per page; retranslate() gives them their text, so it must run after
    // this loop.
    for (std::size_t i = 0; i < allCases<MainPage>().size(); ++i) {
        sidebar_->addItem(QString());
    }
    versionLabel_ = new QLabel(this);
    side->addWidget(sidebar_);
    side->addWidget(versionLabel_);
    layout->addLayout(side);

    pageTitle_ = new QLabel(this);
    QFont font = pageTitle_->font();
    font.setPointSizeF(font.pointSizeF() * 1.6);
    font.setBold(true);
    pageTitle_->setFont(font);
    auto* content = new QVBoxLayout();
    content->addWidget(pageTitle_);
    content->addStretch();
    layout->addLayout(content, 1);

    // The row is -1 when nothing is current. Comparing with the model's page stops the echo: when
    // showSelectedPage() moves the row, the page already matches and no new request goes out.
    connect(sidebar_, &QListWidget::currentRowChanged, this, [this](int row) {
        const auto& pages = allCases<MainPage>();
        if (row >= 0 && static_cast<std::size_t>(row) < pages.size() &&
            pages[static_cast<std::size_t>(row)] != model_.selectedPage()) {
            model_.requestPage(pages[static_cast<std::size_t>(row)]);
        }
    });
    connect(&model_, &MainWindowModel::selectedPageChanged, this, &MainWindow::showSelectedPage);
    connect(&model_.appearance(), &AppearanceState::languageChanged, this, &MainWindow::retranslate);
    retranslate();
    showSelectedPage();
}

void MainWindow::retranslate() {
    setWindowTitle(localized("Glimmet", model_));
    for (int i = 0; i < sidebar_->count(); ++i) {
        sidebar_->item(i)->setText(localized(pageTitleKey(i), model_));
    }
    versionLabel_->setText(QStringLiteral("Glimmet %1 (%2)")
                               .arg(QString::fromStdString(model_.versionString()))
                               .arg(model_.buildNumber()));
    showSelectedPage();
}

void MainWindow::showSelectedPage() {
    const MainPage page = model_.selectedPage();
    const auto& pages = allCases<MainPage>();
    // A page missing from the list would give a row equal to the list's size, for which
    // pageTitleKey() falls back to the first title.
    const int row = static_cast<int>(std::find(pages.begin(), pages.end(), page) - pages.begin());
    if (sidebar_->currentRow() != row) {
        sidebar_->setCurrentRow(row);
    }
    pageTitle_->setText(localized(pageTitleKey(row), model_));
}

bool MainWindow::countsAsVisible() const {
    return isVisible() && !isMinimized();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // Accepted: an accepted close only hides a window that is not deleted on close, and a quit asks
    // every window to close first and gives up at the first one that refuses.
    event->accept();
    // Runs while the window is still showing; the hide that follows reports through hideEvent().
    if (onCloseRequested) {
        onCloseRequested();
    }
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
    // Minimising changes the window state without necessarily hiding the widget, so show and hide
    // events alone would miss it.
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
