#pragma once

#include <QString>

namespace glimmet {

// `text` as laid out in a message: a file path in it breaks only after a separator inside it (not
// after its leading "/" nor inside a name), and may move to the next line whole. Only zero-width
// marks are added.
QString withPathBreaks(const QString& text);

}  // namespace glimmet
