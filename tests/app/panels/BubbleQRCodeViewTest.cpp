/*
 * Drives a QR code bubble with a fake clipboard and a virtual clock, so that making the image,
 * copying, saving and colouring can be checked without a real dialog or real waiting. The fixture
 * answers the request for a save path from chosenPath and records the proposed name. Tests click
 * the buttons, then compare the view's state with what reached the clipboard or the disk. Time
 * passes through scheduler.advance, which is what ends the copied mark and the saved notice.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "../QtApplicationEnvironment.h"
#include "app/panels/BubbleLabelButton.h"
#include "app/panels/BubbleQRCodeView.h"
#include "app/platform/fake/FakeClipboard.h"
#include "app/platform/fake/VirtualScheduler.h"

namespace glimmet {
namespace {

using namespace std::chrono_literals;

class BubbleQRCodeViewTest : public testing::Test {
  protected:
    BubbleQRCodeViewTest() {
        // Takes the place of the file dialog and answers before it returns, so a test can look at
        // the result right after click(). With chosenPath empty, chosen is not called, which is
        // how a cancelled dialog looks to the view.
        view.setChooseSavePath(
            [this](QWidget&, const std::string& proposed, std::function<void(const std::string&)> chosen) {
                proposedNames.push_back(proposed);
                if (chosenPath) {
                    chosen(*chosenPath);
                }
            });
        view.setPayload("https://example.com/glimmet");
        view.resize(320, view.heightForWidth(320));
    }

    // These come before view because its initializer uses them: members are built in declaration
    // order and destroyed in reverse.
    FakeClipboard pasteboard;
    VirtualScheduler scheduler;
    int feedbacks = 0;
    std::optional<std::string> chosenPath;
    std::vector<std::string> proposedNames;
    BubbleQRCodeView view{pasteboard, scheduler, false, [this] { ++feedbacks; }};
};

TEST_F(BubbleQRCodeViewTest, TheImageIsMadeOncePerPayload) {
    ASSERT_TRUE(view.hasImage());
    // QImage::cacheKey identifies the pixel data, so an equal key means the same image was kept,
    // not a new one made with equal pixels.
    const qint64 key = view.image().cacheKey();
    view.setPayload("https://example.com/glimmet");
    EXPECT_EQ(view.image().cacheKey(), key);
    view.setPayload("other");
    EXPECT_NE(view.image().cacheKey(), key);
    EXPECT_LE(view.image().width(), BubbleQRCodeView::targetPixelSize);
}

TEST_F(BubbleQRCodeViewTest, APayloadBeyondLevelMShowsTheFailureTextWithoutButtons) {
    // In byte mode a level M code holds at most 2331 bytes, so 3000 cannot fit. The value 1 is
    // outside the denser numeric and alphanumeric modes.
    view.setPayload(std::string(3000, '\x01'));
    EXPECT_FALSE(view.hasImage());
    // The view is not shown in this test, so isVisible() would be false either way;
    // isVisibleTo(&view) tells whether the button itself is hidden.
    EXPECT_FALSE(view.copyButton().isVisibleTo(&view));
    EXPECT_FALSE(view.saveButton().isVisibleTo(&view));
    EXPECT_FALSE(view.failureText().isEmpty());
    view.setPayload("short again");
    EXPECT_TRUE(view.hasImage());
    EXPECT_TRUE(view.copyButton().isVisibleTo(&view));
}

TEST_F(BubbleQRCodeViewTest, CopyPutsThePngOnTheClipboardAndShowsFeedbackFromTheFirstClick) {
    view.copyButton().click();
    ASSERT_EQ(pasteboard.items.size(), 1u);
    ASSERT_EQ(pasteboard.items[0].size(), 1u);
    EXPECT_EQ(pasteboard.items[0][0].first, "image/png");
    const std::string& png = pasteboard.items[0][0].second;
    QImage decoded;
    ASSERT_TRUE(decoded.loadFromData(reinterpret_cast<const uchar*>(png.data()), static_cast<int>(png.size()),
                                     "PNG"));
    // QImage equality also compares the pixel format, and the PNG decoder picks its own, so both
    // sides are converted first.
    EXPECT_EQ(decoded.convertToFormat(QImage::Format_RGB32),
              view.image().convertToFormat(QImage::Format_RGB32));
    EXPECT_EQ(feedbacks, 1);
    EXPECT_TRUE(view.copiedImage());
    EXPECT_EQ(view.copyButton().look().symbol, "checkmark");

    // The second click comes at 600 ms and the next steps reach 1199 ms and 1200 ms. Had that
    // click restarted the time, the mark would last until 1800 ms and the last checks would fail.
    scheduler.advance(600ms);
    view.copyButton().click();
    EXPECT_EQ(pasteboard.writes, 2);
    EXPECT_EQ(feedbacks, 2);
    // The first click's reset ends the mark, 1.2 s after the first click.
    scheduler.advance(599ms);
    EXPECT_TRUE(view.copiedImage());
    scheduler.advance(1ms);
    EXPECT_FALSE(view.copiedImage());
    EXPECT_EQ(view.copyButton().look().symbol, "photo.on.rectangle");
}

TEST_F(BubbleQRCodeViewTest, SaveWritesThePngAndShowsTheNoticeFor1400ms) {
    QTemporaryDir folder;
    chosenPath = QDir(folder.path()).filePath("glimmet-qrcode.png").toStdString();
    view.saveButton().click();
    EXPECT_EQ(proposedNames, std::vector<std::string>{"glimmet-qrcode.png"});
    QImage saved(QString::fromStdString(*chosenPath));
    ASSERT_FALSE(saved.isNull());
    EXPECT_EQ(saved.convertToFormat(QImage::Format_RGB32),
              view.image().convertToFormat(QImage::Format_RGB32));
    EXPECT_EQ(view.savedNotice(), "已保存");
    EXPECT_EQ(view.saveButton().text(), "已保存");
    scheduler.advance(1399ms);
    EXPECT_EQ(view.savedNotice(), "已保存");
    scheduler.advance(1ms);
    EXPECT_FALSE(view.savedNotice());
    EXPECT_EQ(view.saveButton().text(), "保存 PNG…");
    // The copy path never ran.
    EXPECT_EQ(pasteboard.writes, 0);
}

TEST_F(BubbleQRCodeViewTest, CancellingTheDialogChangesNothing) {
    chosenPath.reset();
    view.saveButton().click();
    // The recorded name proves that the click did ask for a path, so the unchanged state below
    // comes from cancelling and not from a dead button.
    EXPECT_EQ(proposedNames.size(), 1u);
    EXPECT_FALSE(view.savedNotice());
    EXPECT_EQ(view.saveButton().text(), "保存 PNG…");
}

TEST_F(BubbleQRCodeViewTest, AnUnwritableFolderShowsTheFailureUntilSomethingElseChangesIt) {
    QTemporaryDir folder;
    // A "folder" that is a regular file cannot be written into, not even by root.
    QFile blocker(QDir(folder.path()).filePath("not-a-folder"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    chosenPath = QDir(folder.path()).filePath("not-a-folder/glimmet-qrcode.png").toStdString();
    view.saveButton().click();
    EXPECT_EQ(view.savedNotice(), "保存失败");
    // Ten seconds is well past the 1400 ms after which a success notice goes, so a failure has no
    // such timed end.
    scheduler.advance(10s);
    EXPECT_EQ(view.savedNotice(), "保存失败");
    EXPECT_EQ(view.saveButton().text(), "保存失败");
    // A later successful save replaces it.
    chosenPath = QDir(folder.path()).filePath("glimmet-qrcode.png").toStdString();
    view.saveButton().click();
    EXPECT_EQ(view.savedNotice(), "已保存");
}

TEST_F(BubbleQRCodeViewTest, ButtonColoursFollowTheScheme) {
    EXPECT_EQ(view.copyButton().look().foreground, QColor(11, 92, 86));
    EXPECT_EQ(view.saveButton().look().foreground, QColor(18, 55, 71));
    view.setDarkScheme(true);
    // Legible on the dark bubble: the dark card's teal, not the light scheme's dark one.
    EXPECT_EQ(view.copyButton().look().foreground, QColor(92, 240, 224));
    // Alpha is stored as an integer and comes back rounded, for example as 41/255, about 0.161,
    // hence the tolerance.
    EXPECT_NEAR(view.copyButton().look().background.alphaF(), 0.16, 0.01);
    EXPECT_EQ(view.copyButton().look().background.red(), 231);
}

}  // namespace
}  // namespace glimmet
