#include "app/ui/AttachedFileDialog.h"

#include <QDir>
#include <QFileDialog>
#include <QPalette>
#include <QPointer>
#include <QRegularExpression>
#include <memory>

#include "app/localization/Localization.h"
#include "app/ui/AttachedDialog.h"
#include "app/ui/GlimmetAlert.h"
#include "app/ui/GlimmetAppearance.h"

namespace glimmet {
namespace {

// "JSON (*.json)" → JSON with *.json; a bare "*.json *.txt" names itself.
std::vector<FileChooser::Filter> desktopFilters(const QString& nameFilter) {
    if (nameFilter.isEmpty()) {
        return {};
    }
    static const QRegularExpression qtFilter(QStringLiteral("^(.*)\\(([^()]*)\\)\\s*$"));
    const QRegularExpressionMatch match = qtFilter.match(nameFilter);
    const QString name = match.hasMatch() ? match.captured(1).trimmed() : nameFilter.trimmed();
    const QString patterns = match.hasMatch() ? match.captured(2) : nameFilter;
    FileChooser::Filter filter{name.toStdString(), {}};
    for (const QString& pattern : patterns.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        filter.patterns.push_back(pattern.toStdString());
    }
    return {filter};
}

std::string ownerLanguage(const QWidget& owner) {
    return owner.locale().language() == QLocale::Chinese ? "zh-Hans" : "en";
}

void sayNotLocal(QWidget& owner) {
    const std::string language = ownerLanguage(owner);
    const auto text = [&](const char* key) { return QString::fromStdString(L(key, language)); };
    GlimmetAlert& alert = *std::make_unique<GlimmetAlert>(
                               GlimmetAlert::Texts{text("无法使用所选位置"),
                                                   text("所选项目不是这台电脑上的文件。请选择本机上的文件。"),
                                                   text("确定"),
                                                   {}},
                               false, owner.window())
                               .release();
    alert.setObjectName(QStringLiteral("fileDialog.notLocalAlert"));
    AttachedDialog::open(owner, alert);
}

}  // namespace

FileChooser::Request AttachedFileDialog::desktopRequest(const QWidget& owner) const {
    FileChooser::Request request;
    request.title = title.toStdString();
    request.saving = saving;
    request.multiple = multiple && !saving;
    request.filters = desktopFilters(nameFilter);
    request.proposedName = proposedName.toStdString();
    request.folder = QDir(directory.isEmpty() ? QDir::homePath() : directory).absolutePath().toStdString();
    request.acceptLabel = acceptLabel.toStdString();
    // Only a window that exists on the screen; asking for an id would make one.
    request.parentWindow = static_cast<std::uint64_t>(owner.window()->internalWinId());
    return request;
}

bool AttachedFileDialog::desktopDialogOpen(const QWidget& window) {
    return window.findChild<QObject*>(QLatin1String(desktopDialogName), Qt::FindDirectChildrenOnly) !=
           nullptr;
}

void AttachedFileDialog::open(QWidget& owner, FileChooser* desktop,
                              std::function<void(const QStringList& files)> chosen) const {
    if (desktop == nullptr) {
        open(owner, std::move(chosen));
        return;
    }
    // Held by the window while the desktop's dialog is open, so its panels know a dialog of theirs
    // is up; gone with the answer or with the window.
    QPointer<QObject> marker = std::make_unique<QObject>(owner.window()).release();
    marker->setObjectName(QLatin1String(desktopDialogName));
    // The owner may be gone when the answer comes: then nothing happens.
    desktop->choose(desktopRequest(owner), [request = *this, owner = QPointer<QWidget>(&owner), marker,
                                            chosen = std::move(chosen)](FileChooser::Answer answer) mutable {
        if (!marker.isNull()) {
            marker->setParent(nullptr);
            marker->deleteLater();
        }
        if (owner.isNull()) {
            return;
        }
        switch (answer.kind) {
            case FileChooser::Answer::Kind::chosen: {
                QStringList files;
                for (const std::string& path : answer.paths) {
                    files << QString::fromStdString(path);
                }
                if (!files.isEmpty() && chosen) {
                    chosen(files);
                }
                return;
            }
            case FileChooser::Answer::Kind::dismissed:
                return;
            case FileChooser::Answer::Kind::notLocal:
                sayNotLocal(*owner);
                return;
            case FileChooser::Answer::Kind::unavailable:
                // Not over a window that has left the screen meanwhile.
                if (owner->isVisible()) {
                    request.open(*owner, std::move(chosen));
                }
                return;
        }
    });
}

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
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !confirmOverwrite);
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
