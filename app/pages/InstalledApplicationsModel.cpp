/*
 * Turns a list of applications into sorted rows and serves them to a view through Qt's model
 * roles. setApplications() replaces the rows as a whole inside a model reset. Text comes straight
 * from a row, while an icon is made by iconOf() on the first request and kept in the row. Set the
 * icon look before a view asks for icons, since icons already kept are not made again until the
 * rows are replaced.
 */
#include "app/pages/InstalledApplicationsModel.h"

#include <QCollator>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QLocale>
#include <QPainter>
#include <algorithm>

#include "app/models/DesktopApplications.h"

namespace glimmet {

InstalledApplicationsModel::InstalledApplicationsModel(std::string language, QObject* parent)
    : QAbstractListModel(parent), language_(std::move(language)) {}

void InstalledApplicationsModel::setApplications(std::vector<InstalledApplication> applications) {
    std::vector<Row> rows;
    rows.reserve(applications.size());
    for (const InstalledApplication& application : applications) {
        const QString name =
            QString::fromStdString(DesktopApplications::localizedName(application.entry, language_));
        // Line breaks separate the searched texts, so a one-line filter cannot match across two of
        // them: the names "Dateien" and "Files" with the id "files" give three lines.
        rows.push_back(Row{
            .name = name,
            .search = name + QLatin1Char('\n') + QString::fromStdString(application.entry.name) +
                      QLatin1Char('\n') + QString::fromStdString(application.entry.id),
            .file = QString::fromStdString(application.file.string()),
            .icon = QString::fromStdString(application.entry.icon.value_or(std::string())),
            .loaded = std::nullopt,
        });
    }
    // As the interface language sorts (Chinese names by their reading); the file breaks a tie.
    QCollator collator{QLocale(QString::fromStdString(language_))};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Digits compare as numbers, so "App 2" comes before "App 10".
    collator.setNumericMode(true);
    std::ranges::stable_sort(rows, [&collator](const Row& a, const Row& b) {
        const int order = collator.compare(a.name, b.name);
        return order != 0 ? order < 0 : a.file < b.file;
    });
    // Sorting is finished by now, so views keep the old rows until the reset and only a move
    // happens inside it.
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

int InstalledApplicationsModel::rowCount(const QModelIndex& parent) const {
    // A list has no children, so a valid parent has no rows.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant InstalledApplicationsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= rowCount()) {
        return {};
    }
    const Row& row = rows_[static_cast<std::size_t>(index.row())];
    switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
            return row.name;
        case Qt::DecorationRole:
            return iconOf(row);
        case fileRole:
            return row.file;
        case searchRole:
            return row.search;
        default:
            return {};
    }
}

void InstalledApplicationsModel::setIconLook(int size, qreal devicePixelRatio, QIcon placeholder) {
    iconSize_ = size;
    devicePixelRatio_ = devicePixelRatio;
    placeholder_ = std::move(placeholder);
}

QPixmap InstalledApplicationsModel::iconOf(const Row& row) const {
    // The cache is mutable because data() is const. A placeholder is kept as well, so a file that
    // failed is not tried again at the next paint.
    if (!row.loaded) {
        QIcon icon;
        if (QDir::isAbsolutePath(row.icon)) {
            // A regular file of an icon's size only, as the catalogue reads them: a pipe would hold
            // the drawing, a huge image the decoder.
            const QFileInfo file(row.icon);
            if (file.isFile() && file.size() <= maxIconFileBytes) {
                const QSize stated = QImageReader(row.icon).size();
                // An image whose size cannot be read from its header passes on its file size
                // alone. The product is taken in 64 bits: 65536 by 65536 would overflow an int.
                if (!stated.isValid() ||
                    static_cast<qint64>(stated.width()) * stated.height() <= maxIconPixels) {
                    icon = QIcon(row.icon);
                }
            }
        } else if (!row.icon.isEmpty()) {
            icon = QIcon::fromTheme(row.icon);
        }
        if (icon.isNull()) {
            icon = placeholder_;
        }
        // Allocated in device pixels but painted in logical ones: size 24 at a ratio of 2 gives 48
        // by 48 pixels, drawn to as 24 by 24.
        QPixmap square(QSize(iconSize_, iconSize_) * devicePixelRatio_);
        square.setDevicePixelRatio(devicePixelRatio_);
        square.fill(Qt::transparent);
        QPainter painter(&square);
        icon.paint(&painter, QRect(0, 0, iconSize_, iconSize_));
        row.loaded = square;
    }
    return *row.loaded;
}

}  // namespace glimmet
