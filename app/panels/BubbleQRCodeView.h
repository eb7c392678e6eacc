#pragma once

#include <QImage>
#include <QWidget>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/platform/Scheduler.h"

namespace glimmet {

class BubbleLabelButton;
class Clipboard;
class FileChooser;

// The QR-code body: the payload's code (made once per payload), the payload below it, and two
// buttons that copy the image as PNG to the clipboard or save it as a PNG file. A payload that
// does not fit a code shows a short failure text instead. Main thread only.
class BubbleQRCodeView final : public QWidget {
  public:
    // Asks for the file to save "glimmet-qrcode.png" as and returns at once; `chosen` gets the path
    // when the person picked one while `owner` still exists, nothing happens on a cancel.
    using ChooseSavePath = std::function<void(QWidget& owner, const std::string& proposedName,
                                              std::function<void(const std::string& path)> chosen)>;

    static constexpr int targetPixelSize = 512;
    static constexpr double imageSide = 178;
    static constexpr std::chrono::milliseconds copiedImageDuration{1200};
    static constexpr std::chrono::milliseconds savedNoticeDuration{1400};
    static constexpr const char* proposedFileName = "glimmet-qrcode.png";

    // `pasteboard` (the clipboard) and `scheduler` must outlive the view.
    BubbleQRCodeView(Clipboard& pasteboard, Scheduler& scheduler, bool isDarkScheme,
                     std::function<void()> onCopiedFeedback, QWidget* parent = nullptr);
    ~BubbleQRCodeView() override;

    // A new payload makes a new image; the same payload keeps the one it has.
    void setPayload(const std::string& payload);
    void setDarkScheme(bool isDark);
    // Replaces the file dialog (tests pick paths themselves).
    void setChooseSavePath(ChooseSavePath choose) { chooseSavePath_ = std::move(choose); }
    // The save dialog is the desktop's through `desktop` where it has one (none: Qt's).
    void setDesktopFileChooser(FileChooser* desktop);

    const std::string& payload() const { return payload_; }
    const QImage& image() const { return image_; }
    bool hasImage() const { return !image_.isNull(); }
    bool copiedImage() const { return copiedImage_; }
    const std::optional<std::string>& savedNotice() const { return savedNotice_; }
    BubbleLabelButton& copyButton() const { return *copyButton_; }
    BubbleLabelButton& saveButton() const { return *saveButton_; }
    QString failureText() const;

    void copyImage();
    void saveImage();

    static std::optional<QByteArray> pngData(const QImage& image);
    // The system's save dialog, limited to PNG files, over the bubble (see AttachedDialog).
    static void dialogSavePath(QWidget& owner, FileChooser* desktop, const std::string& proposedName,
                               std::function<void(const std::string& path)> chosen);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void writeImage(const std::string& path);
    QRectF imageFrame() const;
    double payloadHeight(double width) const;
    void restyle();
    void placeButtons();

    Clipboard& pasteboard_;
    Scheduler& scheduler_;
    bool isDarkScheme_;
    std::function<void()> onCopiedFeedback_;
    ChooseSavePath chooseSavePath_;
    std::string payload_;
    QImage image_;
    bool copiedImage_ = false;
    std::optional<std::string> savedNotice_;
    std::unique_ptr<BubbleLabelButton> copyButton_;
    std::unique_ptr<BubbleLabelButton> saveButton_;
    std::vector<std::unique_ptr<ScheduledCall>> resetTasks_;
};

}  // namespace glimmet
