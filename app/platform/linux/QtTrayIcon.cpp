/*
 * Shows a tray icon with a context menu through Qt's widgets. setMenu() keeps the items and gives
 * each a menu action that finds its item again by index when triggered, so the list and the menu
 * are always rebuilt together. A plain click on the icon goes to the handler from
 * setOnActivated(), which may be empty.
 */
#include "app/platform/linux/QtTrayIcon.h"

namespace glimmet {

QtTrayIcon::QtTrayIcon(const QIcon& icon)
    : menu_(std::make_unique<QMenu>()), icon_(std::make_unique<QSystemTrayIcon>(icon)) {
    icon_->setContextMenu(menu_.get());
    QObject::connect(icon_.get(), &QSystemTrayIcon::activated, icon_.get(),
                     [this](QSystemTrayIcon::ActivationReason reason) {
                         // Qt reports double clicks, middle clicks and requests for the context
                         // menu here too; they are passed over.
                         if (reason == QSystemTrayIcon::Trigger && onActivated_) {
                             onActivated_();
                         }
                     });
}

// The icon only borrows the menu, so it lets go of it before either is destroyed.
QtTrayIcon::~QtTrayIcon() {
    icon_->hide();
    icon_->setContextMenu(nullptr);
}

void QtTrayIcon::setMenu(std::vector<MenuItem> items) {
    items_ = std::move(items);
    // A menu command may rebuild the menu (a change of language): its own action must outlive it.
    for (QAction* old : menu_->actions()) {
        menu_->removeAction(old);
        old->deleteLater();
    }
    for (std::size_t i = 0; i < items_.size(); ++i) {
        const auto& item = items_[i];
        if (item.separatorBefore) {
            menu_->addSeparator();
        }
        QString text = QString::fromStdString(item.title);
        // QMenu shows the text after a tab in its shortcut column; this binds no key.
        if (!item.shortcutText.empty()) {
            text += QLatin1Char('\t') + QString::fromStdString(item.shortcutText);
        }
        QAction* action = menu_->addAction(text);
        // By index: the action outlives neither the menu nor the list it reads.
        QObject::connect(action, &QAction::triggered, menu_.get(), [this, i] {
            if (i < items_.size() && items_[i].action) {
                // Run from a copy: the command may call setMenu(), which would destroy the
                // function in the list while it runs.
                const auto run = items_[i].action;
                run();
            }
        });
    }
}

void QtTrayIcon::setToolTip(const std::string& text) {
    icon_->setToolTip(QString::fromStdString(text));
}

void QtTrayIcon::show() {
    icon_->show();
}

void QtTrayIcon::hide() {
    icon_->hide();
}

bool QtTrayIcon::isAvailable() const {
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void QtTrayIcon::showMessage(const std::string& title, const std::string& text) {
    icon_->showMessage(QString::fromStdString(title), QString::fromStdString(text), QSystemTrayIcon::Warning);
}

void QtTrayIcon::setOnActivated(std::function<void()> handler) {
    onActivated_ = std::move(handler);
}

std::optional<TrayIcon::Rect> QtTrayIcon::iconGeometry() const {
    const QRect geometry = icon_->geometry();
    // An empty rectangle says nothing of the icon's place, so the caller gets no value instead of
    // a spot at 0, 0.
    if (!geometry.isValid() || geometry.isEmpty()) {
        return std::nullopt;
    }
    return Rect{.x = geometry.x(), .y = geometry.y(), .width = geometry.width(), .height = geometry.height()};
}

}  // namespace glimmet
