#pragma once

#include <QImage>
#include <QWidget>

namespace glimmet::testing_support {

// The widget drawn alone on a transparent image, with straight (not premultiplied) alpha.
inline QImage renderedPixels(QWidget& widget) {
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image.convertToFormat(QImage::Format_ARGB32);
}

}  // namespace glimmet::testing_support
