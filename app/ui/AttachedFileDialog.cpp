#include "app/ui/AttachedFileDialog.h"

#include <QDir>
#include <QFileDialog>
#include <QPalette>
#include <memory>

#include "app/ui/AttachedDialog.h"
#include "app/ui/GlimmetAppearance.h"

namespace glimmet {

QFileDialog& AttachedFileDialog::open(QWidget& owner,
                                      std::function<void(const QStringList& files)> chosen) const {
    // The window owns it (Qt deletes children); AttachedDialog deletes it once it has finished.
    // The user's home unless the caller knows better: never the folder a last pick left behind.
    QFileDialog& dialog = *std::make_unique<QFileDialog>(owner.window(), title,
                                                         directory.isEmpty() ? QDir::homePath() : directory)
                               .release();
    // Qt's own dialog, where the desktop offers none, wears the owner's theme and language: a
    // separate window takes neither from its parent by itself.
    const GlimmetTheme theme = glimmetTheme(owner);
    QPalette palette = owner.window()->palette();
    palette.setColor(QPalette::Window, theme.canvas());
    dialog.setPalette(palette);
    dialog.setLocale(owner.locale());
    if (!nameFilter.isEmpty()) {
        dialog.setNameFilter(nameFilter);
    }
    if (!defaultSuffix.isEmpty()) {
        dialog.setDefaultSuffix(defaultSuffix);
    }
    dialog.setAcceptMode(saving ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(saving ? QFileDialog::AnyFile
                              : (multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile));
    if (!proposedName.isEmpty()) {
        dialog.selectFile(proposedName);
    }
    if (!acceptLabel.isEmpty()) {
        dialog.setLabelText(QFileDialog::Accept, acceptLabel);
    }
    // The owner is the context: an answer never reaches an owner that is gone.
    QObject::connect(&dialog, &QFileDialog::accepted, &owner, [&dialog, chosen = std::move(chosen)] {
        const QStringList files = dialog.selectedFiles();
        if (!files.isEmpty() && chosen) {
            chosen(files);
        }
    });
    AttachedDialog::open(owner, dialog);
    return dialog;
}

}  // namespace glimmet
