#include "app/ui/GlimmetAlert.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

#include "app/ui/GlimmetAppearance.h"
#include "app/ui/GlimmetButton.h"
#include "app/ui/SurfaceWidgets.h"

namespace glimmet {
namespace {

// The height of the screen the window opens on, less the desktop's panels.
int availableHeight(const QWidget* parent) {
    const QScreen* screen = parent != nullptr ? parent->screen() : QGuiApplication::primaryScreen();
    return screen != nullptr ? screen->availableGeometry().height() : 600;
}

}  // namespace

GlimmetAlert::GlimmetAlert(const Texts& texts, bool destructive, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("glimmetAlert"));
    setWindowModality(Qt::WindowModal);
    setWindowTitle(texts.title);
    // The parent's theme: the lookup follows the parent chain out of this window.
    const GlimmetTheme theme = glimmetTheme(*this);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, theme.canvas());
    setPalette(palette);

    QVBoxLayout& column = *std::make_unique<QVBoxLayout>(this).release();
    column.setContentsMargins(24, 22, 24, 18);
    column.setSpacing(8);
    auto* title = addTo<SurfaceLabel>(column, texts.title, 15, QFont::Bold, theme.inkStrong(), false, true);
    title->setObjectName(QStringLiteral("alertTitle"));
    SurfaceLabel* message = nullptr;
    QScrollArea* messageScroll = nullptr;
    if (!texts.message.isEmpty()) {
        // The message scrolls inside the window, so that however long it is the buttons stay on screen.
        messageScroll = addTo<QScrollArea>(column);
        messageScroll->setObjectName(QStringLiteral("alertMessageScroll"));
        messageScroll->setFrameShape(QFrame::NoFrame);
        messageScroll->setWidgetResizable(true);
        messageScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        message =
            &*std::make_unique<SurfaceLabel>(texts.message, 12.5, QFont::Normal, theme.muted(), false, true)
                  .release();
        message->setObjectName(QStringLiteral("alertMessage"));
        message->setTextInteractionFlags(Qt::TextSelectableByMouse);
        messageScroll->setWidget(message);
        // The window's own canvas shows through: a scroll area fills its page and its viewport.
        message->setAutoFillBackground(false);
        messageScroll->viewport()->setAutoFillBackground(false);
    }
    column.addSpacing(12);
    QBoxLayout* buttons = addRow(column, 10);
    buttons->addStretch(1);
    if (!texts.cancel.isEmpty()) {
        cancel_ = addTo<GlimmetButton>(*buttons, texts.cancel, GlimmetButtonStyle::quiet);
        cancel_->setObjectName(QStringLiteral("alertCancel"));
        connect(cancel_, &QAbstractButton::clicked, this, &QDialog::reject);
    }
    confirm_ = addTo<GlimmetButton>(*buttons, texts.confirm, GlimmetButtonStyle::primary);
    confirm_->setObjectName(QStringLiteral("alertConfirm"));
    confirm_->setDestructive(destructive);
    connect(confirm_, &QAbstractButton::clicked, this, &QDialog::accept);

    // Wide enough that a window manager's title bar shows the whole title, within bounds; the
    // title inside wraps whatever the width.
    QFont titleBarFont = QApplication::font();
    titleBarFont.setBold(true);
    const int titleBarText = QFontMetrics(titleBarFont).horizontalAdvance(texts.title);
    setFixedWidth(std::clamp(titleBarText + 160, minimumWidth, maximumWidth));
    // Tall enough for the whole message at that width (a window is not sized by the height its
    // wrapped lines need of their own accord), but never taller than the screen can show: the
    // message then scrolls.
    if (message != nullptr) {
        const QMargins margins = column.contentsMargins();
        const int messageWidth = width() - margins.left() - margins.right();
        const int needed = message->heightForWidth(messageWidth);
        messageScroll->setFixedHeight(0);
        const int frame = column.totalHeightForWidth(width());
        const int room = std::max(minimumMessageHeight, availableHeight(parent) - screenMargin - frame);
        if (needed <= room) {
            messageScroll->setFixedHeight(needed);
        } else {
            messageScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
            messageScroll->setFixedHeight(room);
        }
    }
    setMinimumHeight(column.totalHeightForWidth(width()));
    setMaximumHeight(std::max(minimumHeight(), availableHeight(parent) - screenMargin / 2));
    (cancel_ != nullptr ? cancel_ : confirm_)->setFocus();
}

GlimmetAlert::~GlimmetAlert() = default;

void GlimmetAlert::keyPressEvent(QKeyEvent* event) {
    const auto modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && modifiers == Qt::NoModifier) {
        auto* focused = qobject_cast<QAbstractButton*>(focusWidget());
        (focused != nullptr ? focused : (cancel_ != nullptr ? cancel_ : confirm_))->click();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

}  // namespace glimmet
