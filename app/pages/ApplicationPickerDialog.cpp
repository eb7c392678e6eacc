/*
 * Lets the user pick one or more installed applications from a searchable list and hands their
 * files to a callback. Rows run from the model through a filtering proxy into the list view, and a
 * stack shows either that list or a status text. The typed filter, the selection and the arrival
 * of the applications all end in refreshState(), which chooses the visible page and enables the
 * confirm button. The static open() ties it together: it creates the window, connects the
 * callback, requests the applications and then shows the dialog, so the answer may come while the
 * user is already typing.
 */
#include "app/pages/ApplicationPickerDialog.h"

#include <QCoreApplication>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QSortFilterProxyModel>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

#include "app/localization/Localization.h"
#include "app/models/ControlSurface.h"
#include "app/pages/InstalledApplicationsModel.h"
#include "app/pages/RulesFieldStyleSheet.h"
#include "app/ui/AttachedDialog.h"
#include "app/ui/GlimmetAppearance.h"
#include "app/ui/GlimmetButton.h"
#include "app/ui/GlimmetFonts.h"
#include "app/ui/SurfaceWidgets.h"
#include "app/ui/SymbolIcons.h"

namespace glimmet {

namespace {
// Used for both the model's icons and the view's icon size, so that the two agree.
constexpr int pickerIconSize = 24;
}  // namespace

ApplicationPickerDialog::ApplicationPickerDialog(const Texts& texts, std::string language, bool multiple,
                                                 QWidget* parent)
    : QDialog(parent), language_(std::move(language)) {
    setObjectName(QStringLiteral("applicationPicker"));
    setWindowModality(Qt::WindowModal);
    setWindowTitle(texts.title);
    setLocale(QLocale(QString::fromStdString(language_)));
    // The parent's theme: the lookup follows the parent chain out of this window.
    const GlimmetTheme theme = glimmetTheme(*this);
    // The fill paints the palette's Window colour, so the canvas colour below needs both settings.
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, theme.canvas());
    setPalette(palette);
    const auto text = [this](const char* key) { return QString::fromStdString(L(key, language_)); };

    // The layout already has this window as its parent, which deletes it; release() gives up the
    // second ownership. The model and the proxy below are handed over in the same way.
    QVBoxLayout& column = *std::make_unique<QVBoxLayout>(this).release();
    column.setContentsMargins(24, 22, 24, 18);
    column.setSpacing(10);
    auto* title = addTo<SurfaceLabel>(column, texts.title, 15, QFont::Bold, theme.inkStrong(), false, true);
    title->setObjectName(QStringLiteral("pickerTitle"));

    filter_ = addTo<QLineEdit>(column);
    filter_->setObjectName(QStringLiteral("pickerFilter"));
    filter_->setPlaceholderText(text("搜索应用"));
    filter_->setClearButtonEnabled(true);
    filter_->setFont(glimmetSystemFont(12.5));
    filter_->setStyleSheet(rulesFieldStyleSheet(theme));
    // Focus can stay in the field while eventFilter() passes the vertical movement keys to the
    // list.
    filter_->installEventFilter(this);

    model_ = std::make_unique<InstalledApplicationsModel>(language_, this).release();
    model_->setIconLook(
        pickerIconSize, devicePixelRatioF(),
        SymbolIcons::icon("app.badge", SymbolWeight::regular, pickerIconSize, theme.subtle()));
    filtered_ = std::make_unique<QSortFilterProxyModel>(this).release();
    filtered_->setSourceModel(model_);
    // Matching runs on the model's search role, not on the text shown in the row.
    filtered_->setFilterRole(InstalledApplicationsModel::searchRole);
    filtered_->setFilterCaseSensitivity(Qt::CaseInsensitive);

    stack_ = addTo<QStackedWidget>(column);
    // Created without a parent; addWidget() hands it to the stack, as it does with the list.
    status_ = std::make_unique<QLabel>().release();
    status_->setObjectName(QStringLiteral("pickerStatus"));
    status_->setAlignment(Qt::AlignCenter);
    status_->setWordWrap(true);
    status_->setFont(glimmetSystemFont(12.5));
    QPalette statusPalette = status_->palette();
    statusPalette.setColor(QPalette::WindowText, theme.muted());
    status_->setPalette(statusPalette);
    stack_->addWidget(status_);
    list_ = std::make_unique<QListView>().release();
    list_->setObjectName(QStringLiteral("pickerList"));
    list_->setModel(filtered_);
    list_->setIconSize(QSize(pickerIconSize, pickerIconSize));
    list_->setUniformItemSizes(true);
    list_->setSpacing(2);
    list_->setFont(glimmetSystemFont(13));
    // In the window's theme: Qt's own list is light over a dark window, with its own blue.
    list_->setStyleSheet(
        QStringLiteral("QListView { background: %1; color: %2; border: 1px solid %3; border-radius: 7px;"
                       " selection-background-color: %4; selection-color: %5; outline: none; }")
            .arg(theme.surface().name(QColor::HexArgb), theme.inkStrong().name(QColor::HexArgb),
                 theme.line().name(QColor::HexArgb), theme.tint().name(QColor::HexArgb),
                 theme.tealInk().name(QColor::HexArgb)));
    // A double click has to pick the row, not open an editor in it.
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setSelectionMode(multiple ? QAbstractItemView::ExtendedSelection
                                     : QAbstractItemView::SingleSelection);
    stack_->addWidget(list_);
    column.setStretchFactor(stack_, 1);

    QBoxLayout* buttons = addRow(column, 10);
    buttons->addStretch(1);
    auto* cancel = addTo<GlimmetButton>(*buttons, text("取消"), GlimmetButtonStyle::quiet);
    cancel->setObjectName(QStringLiteral("pickerCancel"));
    connect(cancel, &QAbstractButton::clicked, this, &QDialog::reject);
    confirm_ = addTo<GlimmetButton>(*buttons, texts.prompt, GlimmetButtonStyle::primary);
    confirm_->setObjectName(QStringLiteral("pickerConfirm"));
    connect(confirm_, &QAbstractButton::clicked, this, &QDialog::accept);

    connect(filter_, &QLineEdit::textChanged, this, [this](const QString& typed) {
        // A fixed string takes characters such as "+" or "." literally. Outer spaces are dropped,
        // so " mail " filters as "mail" and spaces alone show every row.
        filtered_->setFilterFixedString(typed.trimmed());
        // The first match is the one Return picks.
        if (!list_->selectionModel()->hasSelection() && filtered_->rowCount() > 0) {
            // A selected row that still matches keeps its selection; the first row takes over only
            // when the new filter leaves nothing selected.
            list_->setCurrentIndex(filtered_->index(0, 0));
        }
        // Runs after the proxy has settled, because the page depends on the number of matches and
        // not just on the selection.
        refreshState();
    });
    // The selection model exists only once setModel() has run, and setting another model would
    // replace it and lose this connection.
    connect(list_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &ApplicationPickerDialog::refreshState);
    connect(list_, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        if (index.isValid()) {
            // Narrows a multiple selection to the clicked row: with three rows selected, a double
            // click returns one file.
            list_->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect);
            accept();
        }
    });
    resize(440, 480);
    filter_->setFocus();
    refreshState();
}

ApplicationPickerDialog::~ApplicationPickerDialog() = default;

void ApplicationPickerDialog::keyPressEvent(QKeyEvent* event) {
    // Enter on the number pad carries the keypad modifier, which must not count as a held key.
    const auto modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const int key = event->key();
    // Return picks what is selected, from the field or the list; the field's arrows walk the list.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && modifiers == Qt::NoModifier) {
        // Clicking a disabled button does nothing, so Return while loading or without a selection
        // leaves the dialog open.
        confirm_->click();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool ApplicationPickerDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == filter_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_PageUp || key == Qt::Key_PageDown) {
            // The list handles the key as if it had the focus; returning true keeps it from the
            // field. Left and Right still move the text cursor.
            QCoreApplication::sendEvent(list_, event);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void ApplicationPickerDialog::setApplications(std::vector<InstalledApplication> applications) {
    model_->setApplications(std::move(applications));
    // Cleared before the selection changes, since that signal already runs refreshState(), which
    // would otherwise still show the loading text.
    loading_ = false;
    // A filter typed while loading already applies here, so the first match is selected, not the
    // first application.
    if (filtered_->rowCount() > 0) {
        list_->setCurrentIndex(filtered_->index(0, 0));
    }
    refreshState();
}

std::vector<std::string> ApplicationPickerDialog::selectedFiles() const {
    QModelIndexList selected = list_->selectionModel()->selectedIndexes();
    // The selection's own order need not be the displayed one; rows 5, 2 and 3 come back as 2, 3
    // and 5.
    std::ranges::sort(selected, {}, [](const QModelIndex& index) { return index.row(); });
    std::vector<std::string> files;
    for (const QModelIndex& index : selected) {
        files.push_back(index.data(InstalledApplicationsModel::fileRole).toString().toStdString());
    }
    return files;
}

// Empty while the list is the visible page, even though the label keeps its last text.
QString ApplicationPickerDialog::statusText() const {
    return stack_->currentWidget() == status_ ? status_->text() : QString();
}

void ApplicationPickerDialog::refreshState() {
    const auto text = [this](const char* key) { return QString::fromStdString(L(key, language_)); };
    if (loading_) {
        status_->setText(text("正在读取已安装的应用…"));
        stack_->setCurrentWidget(status_);
    } else if (filtered_->rowCount() == 0) {
        // The unfiltered count tells the two cases apart: 0 applications means none were found,
        // while 80 applications with 0 matches means the filter excludes them all.
        status_->setText(model_->rowCount() == 0 ? text("没有找到已安装的应用") : text("没有名称相符的应用"));
        stack_->setCurrentWidget(status_);
    } else {
        stack_->setCurrentWidget(list_);
    }
    confirm_->setEnabled(!loading_ && list_->selectionModel()->hasSelection());
}

// The returned reference is valid only until the dialog has finished and is deleted. Cancelling
// never calls the callback.
ApplicationPickerDialog& ApplicationPickerDialog::open(QWidget& owner, ControlSurface& surface,
                                                       const Texts& texts, bool multiple,
                                                       std::function<void(std::vector<std::string>)> chosen) {
    // The window owns it (Qt deletes children); AttachedDialog deletes it once it has finished.
    ApplicationPickerDialog& dialog =
        *std::make_unique<ApplicationPickerDialog>(texts, surface.config().language, multiple, owner.window())
             .release();
    // The owner is the context: an answer never reaches an owner that is gone.
    QObject::connect(&dialog, &QDialog::accepted, &owner, [&dialog, chosen = std::move(chosen)] {
        // Read while the dialog is emitting its signal, when the list and its selection still
        // exist.
        std::vector<std::string> files = dialog.selectedFiles();
        if (!files.empty() && chosen) {
            chosen(std::move(files));
        }
    });
    // The user may close the dialog before the answer arrives; the guarded pointer is then null
    // and the applications are dropped.
    surface.listInstalledApplications([picker = QPointer<ApplicationPickerDialog>(&dialog)](
                                          std::vector<InstalledApplication> applications) {
        if (picker) {
            picker->setApplications(std::move(applications));
        }
    });
    AttachedDialog::open(owner, dialog);
    return dialog;
}

}  // namespace glimmet
