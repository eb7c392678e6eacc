/*
 * Turns a payload into a QR image and shows it on a white card, with the payload's text and copy
 * and save buttons beneath, or a failure text when there is no image. Measuring, button placing
 * and painting share the same card frame and text height, so the stacked parts line up. Copying
 * and saving encode the image as PNG on demand. Their outcome is kept as state from which the
 * button labels are rebuilt, and scheduled calls clear that state again.
 */
#include "app/panels/BubbleQRCodeView.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QPainter>
#include <QSaveFile>
#include <cmath>

#include "app/localization/Localization.h"
#include "app/panels/BubbleBodyStyle.h"
#include "app/panels/BubbleLabelButton.h"
#include "app/panels/QRCodeImage.h"
#include "app/platform/Clipboard.h"
#include "app/ui/AttachedFileDialog.h"
#include "app/ui/GlimmetFonts.h"
#include "app/ui/GlimmetPainting.h"

namespace glimmet {
namespace {

constexpr double qrImagePadding = 12;
constexpr double qrStackSpacing = 10;
constexpr double qrFailurePadding = 16;

QFont qrPayloadFont() {
    return glimmetMonospacedFont(11.5);
}
QFont qrFailureFont() {
    return glimmetSystemFont(12.5);
}

}  // namespace

BubbleQRCodeView::BubbleQRCodeView(Clipboard& pasteboard, Scheduler& scheduler, bool isDarkScheme,
                                   std::function<void()> onCopiedFeedback, QWidget* parent)
    : QWidget(parent),
      pasteboard_(pasteboard),
      scheduler_(scheduler),
      isDarkScheme_(isDarkScheme),
      onCopiedFeedback_(std::move(onCopiedFeedback)),
      copyButton_(std::make_unique<BubbleLabelButton>(this)),
      saveButton_(std::make_unique<BubbleLabelButton>(this)) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Without this flag on the policy, a layout would not ask heightForWidth for the height.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    QObject::connect(copyButton_.get(), &QAbstractButton::clicked, this, [this] { copyImage(); });
    QObject::connect(saveButton_.get(), &QAbstractButton::clicked, this, [this] { saveImage(); });
    // Fills chooseSavePath_, without which saveImage returns at once.
    setDesktopFileChooser(nullptr);
    restyle();
}

BubbleQRCodeView::~BubbleQRCodeView() = default;

void BubbleQRCodeView::setPayload(const std::string& payload) {
    // A repeated payload is skipped only when it already has its image or is empty; one that gave
    // no image is tried again.
    if (payload == payload_ && (hasImage() || payload.empty())) {
        return;
    }
    payload_ = payload;
    image_ = makeQRCodeImage(payload_, targetPixelSize);
    copyButton_->setVisible(hasImage());
    saveButton_->setVisible(hasImage());
    // The height differs between the image and the failure text, so the layout has to ask for it
    // again.
    updateGeometry();
    placeButtons();
    update();
}

void BubbleQRCodeView::setDarkScheme(bool isDark) {
    if (isDarkScheme_ != isDark) {
        isDarkScheme_ = isDark;
        restyle();
        update();
    }
}

QString BubbleQRCodeView::failureText() const {
    return QString::fromStdString(L("无法生成二维码，请缩短选中内容。"));
}

// Rebuilds both buttons from the scheme, copiedImage_ and savedNotice_. Code that changes one of
// these must call this afterwards, or the old labels stay.
void BubbleQRCodeView::restyle() {
    using namespace BubbleBodyStyle;
    BubbleLabelButton::Look copy;
    copy.symbol = copiedImage_ ? "checkmark" : "photo.on.rectangle";
    copy.textFont = glimmetSystemFont(11.5, QFont::DemiBold);
    // The light scheme's dark teal is unreadable on the dark bubble: the dark card's own teal there.
    copy.foreground = isDarkScheme_ ? rgb(92, 240, 224) : rgb(11, 92, 86);
    copy.background = rgb(231, 246, 243, isDarkScheme_ ? 0.16 : 1.0);
    copyButton_->setText(QString::fromStdString(L(copiedImage_ ? "已复制图片" : "复制图片")));
    copyButton_->setLook(copy);

    // Starts from the copy button's look, so fields not set below are shared by both buttons.
    BubbleLabelButton::Look save = copy;
    save.symbol = "square.and.arrow.down";
    save.textFont = glimmetSystemFont(11.5, QFont::Medium);
    save.foreground = isDarkScheme_ ? white(0.86) : navyInk();
    save.background = isDarkScheme_ ? white(0.08) : rgb(238, 245, 243);
    saveButton_->setText(QString::fromStdString(L(savedNotice_.value_or("保存 PNG…"))));
    saveButton_->setLook(save);
    // The labels differ in width, so the buttons take their new sizes before placeButtons centres
    // them as a pair.
    copyButton_->adjustSize();
    saveButton_->adjustSize();
    placeButtons();
}

// A null image and a failed encoding both give nullopt, so callers need a single check.
std::optional<QByteArray> BubbleQRCodeView::pngData(const QImage& image) {
    if (image.isNull()) {
        return std::nullopt;
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG")) {
        return std::nullopt;
    }
    return bytes;
}

void BubbleQRCodeView::copyImage() {
    const auto png = pngData(image_);
    // Only an image the clipboard took is reported as copied.
    if (!png || !pasteboard_.write({{{"image/png", png->toStdString()}}})) {
        return;
    }
    if (onCopiedFeedback_) {
        onCopiedFeedback_();
    }
    copiedImage_ = true;
    restyle();
    // Handles of calls that have run are dropped here, so the list does not grow with every copy.
    // Pending ones stay, since a saved notice may still be waiting to be cleared.
    std::erase_if(resetTasks_, [](const auto& task) { return !task->isPending(); });
    resetTasks_.push_back(scheduler_.schedule(copiedImageDuration, [this] {
        copiedImage_ = false;
        restyle();
    }));
}

void BubbleQRCodeView::saveImage() {
    if (!hasImage() || !chooseSavePath_) {
        return;
    }
    // The path arrives through a callback, and the image is encoded only then, so the file holds
    // the code the view has at that moment.
    chooseSavePath_(*this, proposedFileName, [this](const std::string& path) { writeImage(path); });
}

void BubbleQRCodeView::writeImage(const std::string& path) {
    const auto png = pngData(image_);
    if (!png) {
        return;
    }
    QSaveFile file(QString::fromStdString(path));
    // QSaveFile writes to a temporary file and puts it in place on commit. A failed open or a
    // short write stops the chain before commit, so an existing file at the path keeps its
    // contents.
    const bool written = file.open(QIODevice::WriteOnly) && file.write(*png) == png->size() && file.commit();
    std::erase_if(resetTasks_, [](const auto& task) { return !task->isPending(); });
    if (written) {
        savedNotice_ = "已保存";
        resetTasks_.push_back(scheduler_.schedule(savedNoticeDuration, [this] {
            savedNotice_.reset();
            restyle();
        }));
    } else {
        savedNotice_ = "保存失败";
    }
    restyle();
}

void BubbleQRCodeView::setDesktopFileChooser(FileChooser* desktop) {
    // Only the pointer is captured, so a chooser given here has to live for as long as this view
    // may open a save dialog with it.
    chooseSavePath_ = [desktop](QWidget& owner, const std::string& proposedName,
                                std::function<void(const std::string& path)> chosen) {
        dialogSavePath(owner, desktop, proposedName, std::move(chosen));
    };
}

void BubbleQRCodeView::dialogSavePath(QWidget& owner, FileChooser* desktop, const std::string& proposedName,
                                      std::function<void(const std::string& path)> chosen) {
    AttachedFileDialog request;
    request.nameFilter = QStringLiteral("PNG (*.png)");
    request.defaultSuffix = QStringLiteral("png");
    request.proposedName = QString::fromStdString(proposedName);
    request.saving = true;
    request.open(owner, desktop, [chosen = std::move(chosen)](const QStringList& files) {
        // constFirst needs a list with at least one path; the first is the one used.
        chosen(files.constFirst().toStdString());
    });
}

// One line when the whole payload fits the width, otherwise two, however long it is. At a width of
// 300, an advance of 300 gives one line and 301 gives two; paintEvent shortens the text to suit.
double BubbleQRCodeView::payloadHeight(double width) const {
    const QFontMetricsF metrics(qrPayloadFont());
    const bool oneLine = metrics.horizontalAdvance(QString::fromStdString(payload_)) <= width;
    return std::ceil(metrics.lineSpacing() * (oneLine ? 1 : 2));
}

int BubbleQRCodeView::heightForWidth(int width) const {
    if (!hasImage()) {
        // The failure text gets two lines and its padding at any width.
        return static_cast<int>(
            std::ceil(QFontMetricsF(qrFailureFont()).height() * 2 + 2 * qrFailurePadding));
    }
    const double image = imageSide + 2 * qrImagePadding;
    // Card, gap, text, gap and buttons from top to bottom. placeButtons adds up the same terms
    // without the last, so a change to the stack has to be made in both.
    return static_cast<int>(std::ceil(image + qrStackSpacing + payloadHeight(width) + qrStackSpacing +
                                      copyButton_->sizeHint().height()));
}

QSize BubbleQRCodeView::sizeHint() const {
    return {300, heightForWidth(300)};
}

QRectF BubbleQRCodeView::imageFrame() const {
    const double side = imageSide + 2 * qrImagePadding;
    // Centred across the view and flush with its top, so its height is also where the stack below
    // begins.
    return {(width() - side) / 2, 0, side, side};
}

void BubbleQRCodeView::placeButtons() {
    if (!hasImage()) {
        return;
    }
    const int top = static_cast<int>(
        std::ceil(imageFrame().height() + qrStackSpacing + payloadHeight(width()) + qrStackSpacing));
    const int spacing = 8;
    const int total = copyButton_->width() + spacing + saveButton_->width();
    const int left = (width() - total) / 2;
    copyButton_->move(left, top);
    saveButton_->move(left + copyButton_->width() + spacing, top);
}

void BubbleQRCodeView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeButtons();
}

void BubbleQRCodeView::paintEvent(QPaintEvent*) {
    using namespace BubbleBodyStyle;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!hasImage()) {
        painter.setFont(qrFailureFont());
        painter.setPen(secondaryLabel(isDarkScheme_));
        painter.drawText(QRectF(rect()).adjusted(0, qrFailurePadding, 0, -qrFailurePadding),
                         Qt::AlignCenter | Qt::TextWordWrap, failureText());
        return;
    }
    const QRectF frame = imageFrame();
    const QPainterPath shape = roundedPath(frame, 12);
    // The card is white in both schemes, so the code keeps a light margin on a dark bubble.
    painter.fillPath(shape, white());
    // Nearest-neighbour sampling keeps the modules sharp.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(frame.adjusted(qrImagePadding, qrImagePadding, -qrImagePadding, -qrImagePadding),
                      image_);
    painter.setRenderHint(QPainter::Antialiasing);
    strokeInside(painter, shape, primaryLabel(isDarkScheme_, 0.1), 1);

    const QFontMetricsF metrics(qrPayloadFont());
    const double textHeight = payloadHeight(width());
    QString shown = QString::fromStdString(payload_);
    // Line breaks become spaces, so a payload of many short lines does not run past the two lines
    // measured for it.
    shown.replace(QLatin1Char('\n'), QLatin1Char(' '));
    // Shortened to about two lines, with 8 units held back: a width of 300 allows 592. Cutting in
    // the middle keeps the start and the end of the payload in view.
    const QString text = metrics.elidedText(shown, Qt::ElideMiddle, 2 * width() - 8);
    painter.setFont(qrPayloadFont());
    painter.setPen(secondaryLabel(isDarkScheme_));
    // Wrapping anywhere lets a long payload without spaces, such as a web address, continue on the
    // second line.
    painter.drawText(QRectF(0, frame.bottom() + qrStackSpacing, width(), textHeight),
                     Qt::AlignHCenter | Qt::AlignTop | Qt::TextWrapAnywhere, text);
}

}  // namespace glimmet
