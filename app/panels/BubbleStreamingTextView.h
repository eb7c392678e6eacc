#pragma once

#include <QColor>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/panels/BubbleBodyTextLayout.h"
#include "app/platform/Scheduler.h"

class QMenu;
class QVariantAnimation;

namespace glimmet {

// A plain-text body. While text streams in it ends in a blinking cursor and cannot be selected;
// finished text is selectable with the mouse and copied through its context menu (the bubble never
// has the keyboard). An empty finished body shows a muted placeholder. Main thread only.
class BubbleStreamingTextView final : public QWidget {
  public:
    struct Colors {
        QColor text;
        QColor muted;
        QColor cursor;
    };

    static constexpr Scheduler::Duration blinkInterval = std::chrono::milliseconds(420);
    static constexpr int blinkFadeMs = 220;
    static constexpr double brightCursorOpacity = 0.95;
    static constexpr double dimCursorOpacity = 0.22;

    // `scheduler` must outlive the view; `onCopy` receives the selected (or whole) drawn text.
    BubbleStreamingTextView(Scheduler& scheduler, Colors colors,
                            std::function<void(const std::string&)> onCopy, QWidget* parent = nullptr);
    ~BubbleStreamingTextView() override;

    void setText(const std::string& text);
    void setStreaming(bool streaming);
    void setColors(const Colors& colors);

    bool isStreaming() const { return streaming_; }
    bool cursorBright() const { return cursorBright_; }
    // What is drawn: the text without escapes, or the placeholder.
    QString drawnText() const;
    bool isSelectable() const { return !streaming_; }
    QString selectedText() const;
    void selectAll();
    // The selection's copy action, as the context menu runs it.
    void copySelection();
    // The context menu while it is open (or until the next one), else null.
    QMenu* contextMenu() const { return contextMenu_.get(); }
    int layoutCount() const { return layoutCount_; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

  private:
    const BubbleBodyTextLayout& layoutFor(int width) const;
    void startBlink();
    void blink();
    void invalidateLayout();

    Scheduler& scheduler_;
    Colors colors_;
    std::function<void(const std::string&)> onCopy_;
    QString text_;
    bool streaming_ = false;
    bool cursorBright_ = true;
    double cursorOpacity_ = brightCursorOpacity;
    int selectionAnchor_ = 0;
    int selectionEnd_ = 0;
    std::unique_ptr<ScheduledCall> blinkTask_;
    std::unique_ptr<QVariantAnimation> cursorFade_;
    std::unique_ptr<QMenu> contextMenu_;
    mutable std::shared_ptr<const BubbleBodyTextLayout> layout_;
    mutable int layoutWidth_ = -1;
    mutable int layoutCount_ = 0;
};

}  // namespace glimmet
