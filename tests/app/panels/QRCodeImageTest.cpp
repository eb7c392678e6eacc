/*
 * Draws payloads as QR codes and checks them in two ways: by saving the image and reading it back
 * with the external zbarimg program, and by comparing its side in pixels with qrCodeModuleSide.
 * The read-back test is skipped where zbarimg is missing; the other tests need no outside program.
 */
#include <gtest/gtest.h>

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <string>

#include "app/panels/QRCodeImage.h"

namespace glimmet {
namespace {

// Reads the code back with zbarimg, the way a phone would.
std::string decodeQRCode(const QImage& image) {
    QTemporaryDir dir;
    const QString path = dir.filePath("code.png");
    if (!image.save(path, "PNG")) {
        return "<unsaved>";
    }
    QProcess zbar;
    // Raw, binary output leaves out the symbology name and any text conversion, so the result can
    // be compared with the payload byte for byte.
    zbar.start("zbarimg", {"--raw", "-q", "-Sbinary", path});
    zbar.waitForFinished(20000);
    return zbar.readAllStandardOutput().toStdString();
}

TEST(QRCodeImageTest, DecodesBackToItsPayload) {
    if (QStandardPaths::findExecutable("zbarimg").isEmpty()) {
        GTEST_SKIP() << "zbarimg (zbar-tools) is not installed";
    }
    std::string longText;
    while (longText.size() < 1000) {
        longText += "Glimmet reads what you select. ";
    }
    // Whole sentences of 31 bytes end at 33 * 31 = 1023, so the surplus is cut.
    longText.resize(1000);
    const std::string payloads[] = {
        "https://example.com",
        longText,
        "\xE4\xBD\xA0\xE5\xA5\xBD\xEF\xBC\x8C\xE4\xB8\x96\xE7\x95\x8C \xE4\xBA\x8C\xE7\xBB\xB4\xE7\xA0\x81",
    };
    for (const auto& payload : payloads) {
        const QImage image = makeQRCodeImage(payload, 512);
        ASSERT_FALSE(image.isNull()) << payload;
        EXPECT_EQ(decodeQRCode(image), payload);
    }
}

TEST(QRCodeImageTest, ScalesByTheLargestWholeNumberWithinTheTarget) {
    for (const std::string& payload :
         {std::string("a"), std::string("https://example.com/a/long/path?with=query"),
          std::string(600, 'x')}) {
        const int side = qrCodeModuleSide(payload);
        ASSERT_GT(side, 0);
        const QImage image = makeQRCodeImage(payload, 512);
        EXPECT_EQ(image.width(), image.height());
        EXPECT_EQ(image.width() % side, 0);
        EXPECT_LE(image.width(), 512);
        // Together with the limit of 512 this fixes the factor: a side of 29 gives 17 * 29 = 493,
        // and 493 + 29 = 522 no longer fits.
        EXPECT_GT(image.width() + side, 512) << "a larger whole factor would still fit";
    }
    // A target smaller than the code still gives one pixel per module.
    EXPECT_EQ(makeQRCodeImage("hello", 4).width(), qrCodeModuleSide("hello"));
}

TEST(QRCodeImageTest, TooLongOrEmptyGivesNoImage) {
    EXPECT_TRUE(makeQRCodeImage(std::string(3000, 'x'), 512).isNull());
    EXPECT_TRUE(makeQRCodeImage("", 512).isNull());
    EXPECT_EQ(qrCodeModuleSide(std::string(3000, 'x')), 0);
}

TEST(QRCodeImageTest, KeepsBytesAfterANul) {
    // Without the length 3 the string would end before the NUL.
    EXPECT_NE(qrCodeModuleSide(std::string("a\0b", 3)), 0);
}

}  // namespace
}  // namespace glimmet
