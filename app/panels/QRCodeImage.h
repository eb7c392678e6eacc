#pragma once

#include <QImage>
#include <string_view>

namespace glimmet {

// A QR code of the text's UTF-8 bytes at error-correction level M, black modules on white with a
// quiet zone, enlarged by the largest whole number that keeps it within `targetPixelSize` (never
// below one pixel per module). A null image when the text does not fit a QR code.
QImage makeQRCodeImage(std::string_view text, int targetPixelSize);

// The side of the unscaled code in modules, quiet zone included; 0 when the text does not fit.
int qrCodeModuleSide(std::string_view text);

}  // namespace glimmet
