/*
 * Asks the opener for the file's parent folder as an encoded file URL and passes its answer on.
 */
#include "app/update/RevealInFileManager.h"

#include <QString>
#include <QUrl>

namespace glimmet {

void revealInFileManager(URLOpener& opener, const std::filesystem::path& file, URLOpener::Answer shown) {
    const QUrl folder = QUrl::fromLocalFile(QString::fromStdString(file.parent_path().string()));
    opener.open(folder.toString(QUrl::FullyEncoded).toStdString(), [shown = std::move(shown)](bool opened) {
        // The callback may be empty.
        if (shown) {
            shown(opened);
        }
    });
}

}  // namespace glimmet
