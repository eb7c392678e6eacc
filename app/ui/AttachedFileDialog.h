#pragma once

#include <QString>
#include <QStringList>
#include <functional>

#include "app/platform/FileChooser.h"

class QFileDialog;
class QWidget;

namespace glimmet {

// A file dialog opened for `owner` over its window without waiting for it (see AttachedDialog):
// `chosen` gets the selected files when the person accepts while `owner` still exists; nothing
// happens on a cancel. The desktop's own dialog where the desktop offers one (`desktop`); Qt's own
// otherwise, in the owner's theme and language.
struct AttachedFileDialog {
    // The object a window holds while the desktop's dialog is open over it.
    static constexpr const char* desktopDialogName = "glimmet.desktopFileDialog";

    QString title;
    // Where it opens; the user's home when empty.
    QString directory;
    // Qt's form: "JSON (*.json)".
    QString nameFilter;
    QString defaultSuffix;
    QString proposedName;
    QString acceptLabel;
    bool saving = false;
    bool multiple = false;
    // Qt's dialog asks before a save over an existing file; off where the caller asks itself.
    bool confirmOverwrite = true;

    // Asks `desktop` first (none: Qt's dialog at once); Qt's dialog follows when the desktop has
    // no dialog of its own. A pick that is no file on this computer gets a message and nothing else.
    void open(QWidget& owner, FileChooser* desktop,
              std::function<void(const QStringList& files)> chosen) const;
    // Qt's dialog.
    QFileDialog& open(QWidget& owner, std::function<void(const QStringList& files)> chosen) const;

    // What `desktop` is asked for; the owner's X window is its parent.
    FileChooser::Request desktopRequest(const QWidget& owner) const;
    // The desktop's dialog is open over `window`.
    static bool desktopDialogOpen(const QWidget& window);
};

}  // namespace glimmet
