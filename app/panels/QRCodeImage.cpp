/*
 * Encodes text with libqrencode and paints its modules as solid squares of pixels. Both public
 * functions go through the same encoder, so the side that one reports fits the code that the other
 * draws.
 */
#include "app/panels/QRCodeImage.h"

#include <qrencode.h>

#include <algorithm>
#include <memory>
#include <string>

namespace glimmet {
namespace {

constexpr int qrQuietZone = 2;

struct QRcodeDeleter {
    void operator()(QRcode* code) const { QRcode_free(code); }
};

std::unique_ptr<QRcode, QRcodeDeleter> encodeQRCode(std::string_view text) {
    if (text.empty()) {
        return nullptr;
    }
    // Byte mode takes the exact bytes, NUL included; the text is never read as a C string.
    const std::string bytes(text);
    // Version 0 lets the library pick the smallest symbol that holds the bytes; the result is null
    // when none does.
    return std::unique_ptr<QRcode, QRcodeDeleter>(
        QRcode_encodeData(static_cast<int>(bytes.size()),
                          reinterpret_cast<const unsigned char*>(bytes.data()), 0, QR_ECLEVEL_M));
}

}  // namespace

int qrCodeModuleSide(std::string_view text) {
    const auto code = encodeQRCode(text);
    return code ? code->width + 2 * qrQuietZone : 0;
}

QImage makeQRCodeImage(std::string_view text, int targetPixelSize) {
    const auto code = encodeQRCode(text);
    if (!code || code->width <= 0) {
        return {};
    }
    const int modules = code->width;
    const int side = modules + 2 * qrQuietZone;
    // A code of 21 modules has side 25: a target of 180 gives scale 7 and an image of 175 pixels,
    // a target of 20 divides to 0 and is raised to 1.
    const int scale = std::max(1, targetPixelSize / side);
    QImage image(side * scale, side * scale, QImage::Format_RGB32);
    image.fill(Qt::white);
    const QRgb black = qRgb(0, 0, 0);
    for (int y = 0; y < modules; ++y) {
        for (int x = 0; x < modules; ++x) {
            // One byte per module, row by row; the lowest bit is set for black.
            if ((code->data[y * modules + x] & 1) == 0) {
                continue;
            }
            for (int dy = 0; dy < scale; ++dy) {
                auto* line = reinterpret_cast<QRgb*>(image.scanLine((y + qrQuietZone) * scale + dy));
                std::fill_n(line + (x + qrQuietZone) * scale, scale, black);
            }
        }
    }
    return image;
}

}  // namespace glimmet
