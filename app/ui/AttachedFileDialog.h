#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class QFileDialog;
class QWidget;

namespace glimmet {

// A file dialog opened for `owner` over its window without waiting for it (see AttachedDialog):
// `chosen` gets the selected files when the person accepts while `owner` still exists; nothing
// happens on a cancel. The desktop's own file dialog is used where the platform theme offers one;
// Qt's own otherwise, in the owner's theme and language.
struct AttachedFileDialog {
    QString title;
    // Where it opens; the user's home when empty.
    QString directory;
    QString nameFilter;
    QString defaultSuffix;
    QString proposedName;
    QString acceptLabel;
    bool saving = false;
    bool multiple = false;

    QFileDialog& open(QWidget& owner, std::function<void(const QStringList& files)> chosen) const;
};

}  // namespace glimmet
