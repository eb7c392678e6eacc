/*
 * Gives the model three applications whose icons are a green image, a named pipe and an oversized
 * file, then reads the centre pixel of each row's decoration. The placeholder is red, so that one
 * pixel tells whether the file or the placeholder was drawn.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QColor>
#include <QImage>
#include <QPixmap>
#include <filesystem>
#include <fstream>
#include <random>

#include "app/pages/InstalledApplicationsModel.h"
#include "tests/app/QtApplicationEnvironment.h"

namespace glimmet {
namespace {

namespace fs = std::filesystem;

// A 24 by 24 image is read at (12, 12).
QRgb centreOf(const QVariant& decoration) {
    const QImage image = decoration.value<QPixmap>().toImage();
    return image.pixel(image.width() / 2, image.height() / 2);
}

// An Icon= that names a pipe or a file past an icon's size is drawn as the placeholder, and the
// drawing never waits on the pipe; a small image file is drawn as itself.
TEST(InstalledApplicationsModelTest, AnIconFileThatIsNoRegularFileOfAnIconsSizeShowsThePlaceholder) {
    // The random number keeps runs that share the temporary folder apart.
    const fs::path root =
        fs::temp_directory_path() / ("glimmet-picker-icons-" + std::to_string(std::random_device{}()));
    fs::create_directories(root);
    QImage green(24, 24, QImage::Format_ARGB32);
    green.fill(QColor(0, 255, 0));
    ASSERT_TRUE(green.save(QString::fromStdString((root / "green.png").string())));
    // Nobody opens the pipe for writing, so a plain blocking open for reading would hang the test.
    ASSERT_EQ(::mkfifo((root / "pipe.png").c_str(), 0600), 0);
    // One byte past the limit. The temporary stream closes at the end of the statement, so the
    // whole file is written before the model sees it.
    std::ofstream(root / "huge.png", std::ios::binary)
        << std::string(static_cast<std::size_t>(InstalledApplicationsModel::maxIconFileBytes) + 1, 'x');

    std::vector<InstalledApplication> applications;
    for (const char* name : {"green", "pipe", "huge"}) {
        DesktopEntry entry{.id = name,
                           .name = name,
                           .categories = {},
                           .startupWMClass = std::nullopt,
                           .executable = std::nullopt,
                           .icon = (root / (std::string(name) + ".png")).string()};
        applications.push_back({entry, root / (std::string(name) + ".desktop")});
    }
    InstalledApplicationsModel model("en");
    QPixmap red(24, 24);
    red.fill(QColor(255, 0, 0));
    model.setIconLook(24, 1, QIcon(red));
    model.setApplications(applications);
    ASSERT_EQ(model.rowCount(), 3);
    for (int row = 0; row < model.rowCount(); ++row) {
        // Looking the name up per row keeps the check independent of the order of the rows.
        const QString name = model.data(model.index(row), Qt::DisplayRole).toString();
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(centreOf(model.data(model.index(row), Qt::DecorationRole)),
                  name == QStringLiteral("green") ? qRgb(0, 255, 0) : qRgb(255, 0, 0));
    }
    fs::remove_all(root);
}

}  // namespace
}  // namespace glimmet
