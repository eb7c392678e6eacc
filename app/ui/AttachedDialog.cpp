#include "app/ui/AttachedDialog.h"

#include <QApplication>

namespace glimmet {

void AttachedDialog::open(QWidget& owner, QDialog& dialog) {
    // Deleted from the loop that finished it, never from inside a question it is asking (a file
    // dialog's "replace?" or "not found" box runs a loop of its own).
    QObject::connect(&dialog, &QDialog::finished, &dialog, &QObject::deleteLater);
    QObject::connect(&owner, &QObject::destroyed, &dialog, [&dialog] {
        // While a question of the dialog's own is open, closing it would pull the dialog from
        // under that question: it is left to be answered, and the answer finds the owner gone.
        if (dialog.isVisible() && QApplication::activeModalWidget() == &dialog) {
            dialog.reject();
        }
    });
    dialog.open();
}

}  // namespace glimmet
