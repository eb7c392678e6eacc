#pragma once

#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QWidget>
#include <memory>
#include <optional>

#include "app/executors/BubbleContent.h"
#include "app/panels/ResultBubbleActions.h"
#include "app/platform/Clipboard.h"
#include "app/platform/FileChooser.h"
#include "app/platform/Scheduler.h"
#include "app/platform/SerialQueue.h"
#include "app/platform/UserDefaults.h"

class QVBoxLayout;
class QScrollArea;
class QVariantAnimation;
class QLabel;

namespace glimmet {

class BubbleFooterView;
class BubbleHeaderView;
class BubbleLabelButton;
class BubbleMarkdownView;
class BubbleShimmerBars;
class BubbleSpeechController;
class BubbleStreamingTextView;
class ResultBubbleViewModel;

// The result bubble's card: header, one body chosen by the content's kind and state, and footer,
// on a rounded teal-edged card with its own shadow. It keeps no state of its own: it follows the
// view model, and every button leaves as one of the actions it was given (speaking goes straight
// to the speech controller). Header and footer are rebuilt only when their own inputs change.
class ResultBubbleCardView final : public QWidget {
  public:
    enum class Body { none, loading, error, colorSwatch, qrCode, textTransform, text };
    // What the error state's one button does; a translation that settings must mend opens them.
    enum class RetryAction { none, retranslate, repolish, retry, openTranslateSettings, openAISettings };

    struct Colors {
        QColor cardBackground;
        QColor accent;
        QColor text;
        QColor muted;
        QColor tagBackground;
        QColor shadow;
        static Colors forScheme(bool isDark);
    };

    // Outside the card: room for its shadow.
    static constexpr int outerLeft = 16;
    static constexpr int outerTop = 12;
    static constexpr int outerRight = 16;
    static constexpr int outerBottom = 18;
    static constexpr double cornerRadius = 14;
    // The text body's scroll indicator and its gap, beside the text.
    static constexpr int scrollIndicatorRoom = 12;

    // Everything given must outlive the card.
    ResultBubbleCardView(ResultBubbleViewModel& model, BubbleSpeechController& speech,
                         ResultBubbleActions actions, Scheduler& scheduler, Clipboard& pasteboard,
                         const UserDefaults& defaults, QWidget* parent = nullptr);
    ~ResultBubbleCardView() override;

    static Body bodyFor(const BubbleContent& content);
    static bool hasCopyableBody(const BubbleContent& content);
    static RetryAction retryActionFor(const BubbleContent& content);
    static bool isStreaming(const BubbleContent& content, bool isAnimating);
    static bool rendersMarkdown(const BubbleContent& content, bool isAnimating);
    // What the copy and replace buttons write: the body, or for a polished text or a definition the
    // plain text it shows. One text for both, so a replacement reads as the copy does.
    static std::string writtenText(const BubbleContent& content);
    // The status line of the loading state, shown as it stands in every language.
    static std::string loadingStatusText(BubbleContentKind kind);

    void setDark(bool isDark);
    bool isDark() const { return isDark_; }
    // The QR code's save dialog is the desktop's through `desktop` where it has one (none: Qt's).
    void setDesktopFileChooser(FileChooser* desktop) { desktopFiles_ = desktop; }
    // Without a compositor the card casts no shadow and its edge lies on an opaque ground: its
    // window is cut to the card.
    void setCompositing(bool compositing);
    bool isCompositing() const { return compositing_; }
    // The card's outline inside the shadow room, in the view's coordinates.
    QPainterPath bodyShape() const;
    void setReduceMotion(bool reduceMotion);

    // The card's ideal size, shadow room included; 1 × 1 while no content is hosted.
    QSize fittingSize();
    // The tallest the card grows while its answer still comes or is still being laid out (its body
    // filled to where it scrolls); the fitting height of an answer that is complete.
    int reachableHeight();
    // The tallest the card may be, shadow room included (none: its kind's body height decides
    // where the text scrolls); a text body scrolls sooner to keep within it.
    void setHeightLimit(std::optional<int> limit);
    // A loading body's height: one line of the answer, so a bubble opens at the size of the
    // shortest answer.
    static int loadingBodyHeight(double textWidth);
    // 0 hidden … 1 presented; the window multiplies its opacity by it.
    double presentationProgress() const { return presentation_; }
    std::function<void()> onPresentationProgressChanged;

    Body body() const { return body_; }
    BubbleHeaderView& header() { return *header_; }
    BubbleFooterView& footer() { return *footer_; }
    BubbleStreamingTextView* streamingText() const { return streamingText_; }
    BubbleMarkdownView* markdown() const { return markdown_; }
    BubbleShimmerBars* shimmer() const { return shimmer_; }
    BubbleLabelButton* retryButton() const { return retryButton_; }
    QLabel* errorLabel() const { return errorLabel_; }
    QLabel* loadingLabel() const { return loadingLabel_; }
    QWidget* bodyWidget() const { return bodyWidget_.get(); }
    // The text body's scroll view, or null when no text body is shown.
    QScrollArea* bodyScroll() const;
    bool bodyScrolls() const;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void refresh();
    void rebuildBody(Body body);
    void updateBody();
    void fitTextBody();
    // Where the text body starts to scroll: the kind's body height, or less within the limit.
    int textBodyCap();
    void animatePresentation(bool presented);
    std::unique_ptr<QWidget> makeLoadingBody();
    std::unique_ptr<QWidget> makeErrorBody();
    std::unique_ptr<QWidget> makeTextBody();

    ResultBubbleViewModel& model_;
    BubbleSpeechController& speech_;
    ResultBubbleActions actions_;
    Scheduler& scheduler_;
    Clipboard& pasteboard_;
    FileChooser* desktopFiles_ = nullptr;
    const UserDefaults& defaults_;
    bool isDark_ = false;
    bool compositing_ = true;
    bool reduceMotion_ = false;
    std::optional<int> heightLimit_;
    Body body_ = Body::none;
    bool bodyMarkdown_ = false;
    BubbleContentKind bodyKind_ = BubbleContentKind::info;
    double presentation_ = 0;
    // The card's background at backgroundSize_, in the top left of a buffer that may be larger.
    QImage background_;
    QSize backgroundSize_;
    bool backgroundIsDark_ = false;
    bool backgroundComposited_ = true;
    // Long formatted answers are read here, off the main thread; made with the first of them.
    std::shared_ptr<SerialQueue> markdownQueue_;
    std::unique_ptr<QVariantAnimation> presentationAnimation_;
    std::unique_ptr<QVBoxLayout> layout_;
    std::unique_ptr<BubbleHeaderView> header_;
    std::unique_ptr<QWidget> bodyWidget_;
    std::unique_ptr<BubbleFooterView> footer_;
    // Parts of the current body, owned through bodyWidget_.
    BubbleStreamingTextView* streamingText_ = nullptr;
    BubbleMarkdownView* markdown_ = nullptr;
    BubbleShimmerBars* shimmer_ = nullptr;
    BubbleLabelButton* retryButton_ = nullptr;
    QLabel* errorLabel_ = nullptr;
    QLabel* loadingLabel_ = nullptr;
    QWidget* activity_ = nullptr;
    QWidget* bodyContent_ = nullptr;
};

}  // namespace glimmet
