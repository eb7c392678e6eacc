// What the X server holds of a window, read and changed on a connection of the test's own, behind
// the back of the window's owner (this process's Qt, which may not have turned its loop since).
#pragma once

#include <QImage>
#include <QRect>
#include <algorithm>
#include <optional>

// Last: Xlib's macros (Bool, Status) break the Qt headers.
// clang-format off
#include <X11/Xlib.h>
#include <X11/Xutil.h>
// clang-format on

namespace glimmet::rig {

// A window as the X server holds it, on a connection of the test's own.
class ServerPixels {
  public:
    ServerPixels() : display_(XOpenDisplay(nullptr)) {}
    ~ServerPixels() {
        if (display_ != nullptr) {
            XCloseDisplay(display_);
        }
    }
    ServerPixels(const ServerPixels&) = delete;
    ServerPixels& operator=(const ServerPixels&) = delete;

    // Its pixels (a window of depth 24 reads as opaque).
    QImage of(unsigned long window) {
        XWindowAttributes attributes{};
        if (display_ == nullptr || XGetWindowAttributes(display_, window, &attributes) == 0) {
            return {};
        }
        XImage* image = XGetImage(display_, window, 0, 0, static_cast<unsigned>(attributes.width),
                                  static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
        if (image == nullptr) {
            return {};
        }
        QImage pixels(attributes.width, attributes.height, QImage::Format_ARGB32_Premultiplied);
        const unsigned long opaque = attributes.depth == 32 ? 0 : 0xFF000000UL;
        for (int y = 0; y < attributes.height; ++y) {
            auto* const line = reinterpret_cast<QRgb*>(pixels.scanLine(y));
            for (int x = 0; x < attributes.width; ++x) {
                line[x] = static_cast<QRgb>(XGetPixel(image, x, y) | opaque);
            }
        }
        XDestroyImage(image);
        return pixels;
    }

    // Whether the window and all above it are mapped.
    bool isViewable(unsigned long window) {
        XWindowAttributes attributes{};
        return display_ != nullptr && XGetWindowAttributes(display_, window, &attributes) != 0 &&
               attributes.map_state == IsViewable;
    }

    // Where the window lies on the screen, and its size.
    std::optional<QRect> frameOf(unsigned long window) {
        XWindowAttributes attributes{};
        if (display_ == nullptr || XGetWindowAttributes(display_, window, &attributes) == 0) {
            return std::nullopt;
        }
        int x = 0;
        int y = 0;
        Window child = 0;
        XTranslateCoordinates(display_, window, DefaultRootWindow(display_), 0, 0, &x, &y, &child);
        return QRect(x, y, attributes.width, attributes.height);
    }

    // Resized by the server before this returns, behind its owner's back.
    void resize(unsigned long window, int width, int height) {
        XResizeWindow(display_, window, static_cast<unsigned>(width), static_cast<unsigned>(height));
        XSync(display_, False);
    }

  private:
    Display* display_ = nullptr;
};

// How many of the pixels of `a` differ from those of `b` moved down by `dy` rows, over the rows both
// cover; every pixel when the widths differ.
inline qsizetype differingPixels(const QImage& a, const QImage& b, int dy = 0) {
    if (a.width() != b.width() || a.height() != b.height() || a.isNull()) {
        return std::max(a.width() * a.height(), 1);
    }
    qsizetype differing = 0;
    for (int y = std::max(0, dy); y < a.height() + std::min(0, dy); ++y) {
        const auto* const left = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* const right = reinterpret_cast<const QRgb*>(b.constScanLine(y - dy));
        for (int x = 0; x < a.width(); ++x) {
            differing += left[x] != right[x] ? 1 : 0;
        }
    }
    return differing;
}

}  // namespace glimmet::rig
