#pragma once

#include <QAbstractListModel>
#include <QIcon>
#include <QPixmap>
#include <QString>
#include <optional>
#include <string>
#include <vector>

#include "app/platform/ApplicationCatalogue.h"

namespace glimmet {

// The installed applications as the picker lists them: the name in the interface language, sorted
// as that language sorts, and the icon of the entry's Icon= line from the icon theme. An icon is
// looked up only when a row is first drawn: the theme's folders are read for the rows in view, not
// for the whole list at once.
class InstalledApplicationsModel final : public QAbstractListModel {
  public:
    enum Role {
        // The desktop file, as a string.
        fileRole = Qt::UserRole + 1,
        // What the filter field matches: the shown name, the entry's own name and its id.
        searchRole,
    };

    explicit InstalledApplicationsModel(std::string language, QObject* parent = nullptr);

    void setApplications(std::vector<InstalledApplication> applications);
    // Icons come `size` points square at the screen's pixel ratio, each centred in that square so
    // that every name lines up, whatever sizes the theme has; a row without a usable icon shows
    // `placeholder`.
    void setIconLook(int size, qreal devicePixelRatio, QIcon placeholder);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    // An icon file read at most, and an image decoded at most.
    static constexpr qint64 maxIconFileBytes = 4 * 1024 * 1024;
    static constexpr qint64 maxIconPixels = 4096LL * 4096LL;

  private:
    struct Row {
        QString name;
        QString search;
        QString file;
        QString icon;
        mutable std::optional<QPixmap> loaded;
    };
    QPixmap iconOf(const Row& row) const;

    const std::string language_;
    int iconSize_ = 24;
    qreal devicePixelRatio_ = 1;
    QIcon placeholder_;
    std::vector<Row> rows_;
};

}  // namespace glimmet
