#pragma once

#include <QDialog>
#include <QString>
#include <functional>
#include <string>
#include <vector>

#include "app/platform/ApplicationCatalogue.h"

class QLabel;
class QLineEdit;
class QListView;
class QSortFilterProxyModel;
class QStackedWidget;

namespace glimmet {

class ControlSurface;
class GlimmetButton;
class InstalledApplicationsModel;

// The installed applications to pick from, as the desktop's menus show them: a filter field over
// a list of names and icons, sorted by the name in the interface language. It says it is loading
// until setApplications() brings the list. Double-click or the confirm button picks, Escape
// cancels. Window-modal over its parent's window, in its theme.
class ApplicationPickerDialog final : public QDialog {
    Q_OBJECT

  public:
    struct Texts {
        QString title;
        // The confirm button.
        QString prompt;
    };

    ApplicationPickerDialog(const Texts& texts, std::string language, bool multiple,
                            QWidget* parent = nullptr);
    ~ApplicationPickerDialog() override;

    void setApplications(std::vector<InstalledApplication> applications);
    bool isLoading() const { return loading_; }
    // The desktop files of the selected applications, in the list's order.
    std::vector<std::string> selectedFiles() const;

    QLineEdit& filterField() const { return *filter_; }
    QListView& list() const { return *list_; }
    GlimmetButton& confirmButton() const { return *confirm_; }
    // What the list area says instead of the list (loading, nothing found); empty while the list shows.
    QString statusText() const;

    // Opens the picker for `owner` over its window without waiting for it (see AttachedDialog) and
    // asks `surface` for the installed applications. `chosen` gets the desktop files, as the file
    // dialog gave them, when the person picks while `owner` still exists; nothing on a cancel.
    static ApplicationPickerDialog& open(QWidget& owner, ControlSurface& surface, const Texts& texts,
                                         bool multiple, std::function<void(std::vector<std::string>)> chosen);

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void refreshState();

    const std::string language_;
    bool loading_ = true;
    InstalledApplicationsModel* model_ = nullptr;
    QSortFilterProxyModel* filtered_ = nullptr;
    QLineEdit* filter_ = nullptr;
    QStackedWidget* stack_ = nullptr;
    QLabel* status_ = nullptr;
    QListView* list_ = nullptr;
    GlimmetButton* confirm_ = nullptr;
};

}  // namespace glimmet
