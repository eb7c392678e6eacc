#include "app/update/RevealInFileManager.h"

#include <QString>
#include <QUrl>

namespace glimmet {

bool revealInFileManager(URLOpener& opener, const std::filesystem::path& file) {
    const QUrl folder = QUrl::fromLocalFile(QString::fromStdString(file.parent_path().string()));
    return opener.open(folder.toString(QUrl::FullyEncoded).toStdString());
}

}  // namespace glimmet
