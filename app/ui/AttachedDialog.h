#pragma once

#include <QDialog>

namespace glimmet {

// A dialog opened for a widget (a page, a bubble's body), window-modal over that widget's window
// and not waited for. The dialog belongs to the window (its Qt parent), not to the widget, so a
// widget taken away while the dialog is open (a page changed by a tray tile or a glimmet:// link,
// a bubble that closed) never deletes a dialog that is still inside one of its own calls; the
// widget's going closes the dialog instead, and answers connected with the widget as context
// reach nobody. The dialog deletes itself once it has finished.
struct AttachedDialog {
    static void open(QWidget& owner, QDialog& dialog);
};

}  // namespace glimmet
