/*
 * Runs the settings page: it stacks the section cards in a scroll area and carries out exporting,
 * importing and resetting the configuration. Neighbouring drawn sections are grouped into segments
 * that are rebuilt when the surface's state or a key recorder changes, while persistent sections
 * stay in place between them. File actions go step by step through callbacks: choose a path, check
 * or read the file, ask, then write or apply, with failures ending in one error dialog. Showing
 * and hiding the page starts requested recordings, stops running ones and tells the persistent
 * sections.
 */
#include "app/pages/SettingsPage.h"

#include <QFile>
#include <QPainter>
#include <QPointer>
#include <QSaveFile>
#include <QShowEvent>
#include <set>
#include <system_error>
#include <variant>
#include <vector>

#include "app/models/ConfigImportPreview.h"
#include "app/pages/SettingsSections.h"
#include "app/ui/AttachedDialog.h"
#include "app/ui/AttachedFileDialog.h"
#include "app/ui/GlimmetAlert.h"
#include "app/ui/GlimmetAppearance.h"
#include "app/ui/GlimmetMonoTag.h"

namespace glimmet {
namespace {

QString settingsText(const std::string& text) {
    return QString::fromStdString(text);
}

using SettingsSectionBuilder = void (*)(SettingsSectionContext&);
using SettingsPersistentSectionMaker = std::unique_ptr<SettingsPersistentSection> (*)(ControlSurface&);
// Drawn anew on every change, or made once and kept.
using SettingsSection = std::variant<SettingsSectionBuilder, SettingsPersistentSectionMaker>;

// The page's cards, top to bottom; a new section is one line here.
const std::vector<SettingsSection>& settingsSections() {
    // The type of each function picks its variant alternative. The AI section is the one maker
    // here, so the page gets two segments: the header with the four sections before it, and the
    // two sections after it with the footer.
    static const std::vector<SettingsSection> sections{
        &addGeneralSection,     &addUpdateSection,      &addTriggerSection, &addCapsuleAppearanceSection,
        &makeAISettingsSection, &addPermissionsSection, &addBackupSection,
    };
    return sections;
}

// Sets up the request shared by export and import; `saving` decides whether a file name is
// proposed and whether the dialog's own overwrite question is turned off.
void openConfigFileDialog(QWidget& page, FileChooser* desktop, const QString& title, bool saving,
                          SettingsPageDialogs::PathChosen chosen) {
    AttachedFileDialog request;
    request.title = title;
    request.nameFilter = QStringLiteral("JSON (*.json)");
    request.defaultSuffix = QStringLiteral("json");
    request.saving = saving;
    if (saving) {
        request.proposedName = QStringLiteral("Glimmet-Config.json");
        // The page asks before writing over a file, whichever dialog answered.
        request.confirmOverwrite = false;
    }
    request.open(page, desktop, [chosen = std::move(chosen)](const QStringList& files) {
        // Takes the first name, so the dialog must answer with at least one file.
        chosen(std::filesystem::path(files.front().toStdString()));
    });
}

// A question in the program's look over the page's window; it opens without waiting, the answer
// comes back through the alert's signal.
auto confirmation(QString name, bool destructive) {
    // Returns a function with the signature of the confirm members in SettingsPageDialogs; only
    // the object name and the destructive look are fixed in advance.
    return [name = std::move(name), destructive](QWidget& page, const QString& title, const QString& message,
                                                 const QString& cancel, const QString& confirm,
                                                 std::function<void()> confirmed) {
        // The alert has to outlive this call, which returns before the person answers, so the
        // unique_ptr gives it up.
        GlimmetAlert& alert =
            *std::make_unique<GlimmetAlert>(GlimmetAlert::Texts{title, message, confirm, cancel}, destructive,
                                            page.window())
                 .release();
        alert.setObjectName(name);
        // The page is the connection's context: Qt drops the connection when the page is
        // destroyed, so a callback holding the page cannot run afterwards. A cancel emits rejected
        // instead and leads nowhere.
        QObject::connect(&alert, &QDialog::accepted, &page, std::move(confirmed));
        AttachedDialog::open(page, alert);
    };
}

void addSettingsPageHeader(SettingsSectionContext& c) {
    QBoxLayout* row = addRow(c.column, 16);
    QBoxLayout* titles = addColumn(*row, 4);
    auto* title =
        addTo<SurfaceLabel>(*titles, settingsText(c.texts.pair("通用与外观设置", "General & Appearance")), 22,
                            QFont::Bold, settingsHeadingColor(c.theme));
    title->setObjectName(QStringLiteral("settings.title"));
    // QWidget::font() gives a read-only reference, so the spacing is changed on a copy and set
    // back.
    QFont font = title->font();
    font.setLetterSpacing(QFont::AbsoluteSpacing, -0.3);
    title->setFont(font);
    addTo<SurfaceLabel>(
        *titles,
        settingsText(c.texts.pair("延续 Ruvo 的多材质外观体系、开机自启与隐私本地优先原则。",
                                  "Aligned with Ruvo's multi-material design system, launch at "
                                  "login, and local-first privacy.")),
        12.5, QFont::Normal, c.theme.muted(), false, true);
    // The titles take all spare width, which keeps the version tag at the far end of the row.
    row->setStretchFactor(titles, 1);
    row->addSpacing(12);
    addTo<GlimmetMonoTag>(*row, settingsText("v" + c.surface.appVersionString()), true)
        ->setObjectName(QStringLiteral("settings.version"));
}

void addSettingsPageFooter(SettingsSectionContext& c) {
    QBoxLayout* row = addRow(c.column, 8);
    row->setContentsMargins(4, 2, 4, 0);
    addTo<SurfaceLabel>(*row, settingsText("Glimmet " + c.surface.appVersionString()), 11.5, QFont::DemiBold,
                        c.theme.muted())
        ->setObjectName(QStringLiteral("settings.footerVersion"));
    addTo<SurfaceLabel>(*row, QStringLiteral("·"), 11.5, QFont::Normal, c.theme.subtle());
    addTo<SurfaceLabel>(*row,
                        settingsText(c.texts.pair("本地优先 · 零遥测 · 纯原生代码",
                                                  "Local-first · No telemetry · Purely native")),
                        11.5, QFont::Normal, c.theme.subtle());
    row->addStretch(1);
    addTo<SurfaceLabel>(*row, QStringLiteral("Harbisle"), 11.5, QFont::Medium, c.theme.subtle());
}

}  // namespace

// The returned functions keep the plain `desktop` pointer, so the chooser must outlive them.
SettingsPageDialogs SettingsPageDialogs::system(FileChooser* desktop) {
    SettingsPageDialogs dialogs;
    dialogs.chooseExportFile = [desktop](QWidget& page, const QString& title, PathChosen chosen) {
        openConfigFileDialog(page, desktop, title, true, std::move(chosen));
    };
    dialogs.chooseImportFile = [desktop](QWidget& page, const QString& title, PathChosen chosen) {
        openConfigFileDialog(page, desktop, title, false, std::move(chosen));
    };
    dialogs.confirmReset = confirmation(QStringLiteral("settings.resetAlert"), true);
    dialogs.confirmReplace = confirmation(QStringLiteral("settings.replaceAlert"), true);
    dialogs.confirmImport = confirmation(QStringLiteral("settings.importAlert"), false);
    // The cancel text is empty and no answer is connected: the caller does not learn when the
    // person closes it.
    dialogs.showError = [](QWidget& page, const QString& title, const QString& message, const QString& ok) {
        GlimmetAlert& alert =
            *std::make_unique<GlimmetAlert>(GlimmetAlert::Texts{title, message, ok, {}}, false, page.window())
                 .release();
        alert.setObjectName(QStringLiteral("settings.errorAlert"));
        AttachedDialog::open(page, alert);
    };
    return dialogs;
}

// A run of neighbouring sections drawn anew whenever the published state changes.
class SettingsPage::Segment final : public RebuildingView {
  public:
    Segment(SettingsPage& page, ControlSurface& surface, std::vector<SettingsSectionBuilder> sections)
        : page_(page), surface_(surface), sections_(std::move(sections)) {}

  protected:
    // Makes a fresh widget with all sections of the run. Theme and language are read here on each
    // build, so a change of either shows at the next one.
    std::unique_ptr<QWidget> build() override {
        const GlimmetTheme theme = glimmetTheme(*this);
        const SurfaceTexts texts(surface_.config().language, surface_.config().language);
        auto content = std::make_unique<QWidget>();
        // Constructed with the widget as parent, the layout belongs to it, hence the release.
        auto& column = *std::make_unique<QVBoxLayout>(content.get()).release();
        column.setContentsMargins(0, 0, 0, 0);
        column.setSpacing(16);
        // The context refers to locals of this function. A section may use it while drawing, but a
        // handler that runs later must copy what it needs from it.
        SettingsSectionContext context{surface_, page_, theme, texts, column};
        for (const SettingsSectionBuilder section : sections_) {
            section(context);
        }
        return content;
    }

  private:
    SettingsPage& page_;
    ControlSurface& surface_;
    const std::vector<SettingsSectionBuilder> sections_;
};

// The page's column: the drawn segments with the persistent sections between them, on the canvas.
class SettingsPage::Content final : public QWidget {
  public:
    // Walks the section list, collecting builders in `run` until a persistent section or the end
    // closes it into a segment. The header starts the first run and the footer ends the last, so
    // both are redrawn with their neighbours.
    Content(SettingsPage& page, ControlSurface& surface) : column_(this) {
        column_.setContentsMargins(28, 24, 28, 24);
        column_.setSpacing(16);
        std::vector<SettingsSectionBuilder> run{&addSettingsPageHeader};
        const auto closeRun = [&] {
            // An empty run adds no widget, so two persistent sections in a row would not leave an
            // empty segment and doubled spacing between them.
            if (!run.empty()) {
                auto segment = std::make_unique<Segment>(page, surface, std::move(run));
                segments_.push_back(segment.get());
                column_.addWidget(segment.release());
                // A moved-from vector has no specified content; the assignment makes sure the next
                // run starts empty.
                run = {};
            }
        };
        for (const SettingsSection& section : settingsSections()) {
            if (const auto* builder = std::get_if<SettingsSectionBuilder>(&section)) {
                run.push_back(*builder);
                continue;
            }
            // The drawn sections before this one must enter the column first, or the cards would
            // change order.
            closeRun();
            std::unique_ptr<SettingsPersistentSection> made =
                std::get<SettingsPersistentSectionMaker>(section)(surface);
            persistent_.push_back(made.get());
            column_.addWidget(made.release());
        }
        run.push_back(&addSettingsPageFooter);
        closeRun();
        column_.addStretch(1);
        // Only the segments are rebuilt from this signal; the persistent sections are left alone
        // here.
        connect(&surface, &ControlSurface::stateChanged, this, &Content::scheduleRebuild);
    }

    void scheduleRebuild() {
        for (Segment* segment : segments_) {
            segment->scheduleRebuild();
        }
    }
    // Unlike scheduleRebuild, this also refreshes the persistent sections, so it brings the whole
    // page up to date.
    void rebuildNow() {
        for (Segment* segment : segments_) {
            segment->rebuildNow();
        }
        for (SettingsPersistentSection* section : persistent_) {
            section->refresh();
        }
    }
    const std::vector<SettingsPersistentSection*>& persistentSections() const { return persistent_; }

  protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), glimmetTheme(*this).canvas()); }

  private:
    QVBoxLayout column_;
    // Owned by this widget through its layout.
    std::vector<Segment*> segments_;
    std::vector<SettingsPersistentSection*> persistent_;
};

// Uses the system dialogs, with the surface's file chooser for picking files.
SettingsPage::SettingsPage(ControlSurface& surface, QWidget* parent)
    : SettingsPage(surface, SettingsPageDialogs::system(surface.fileChooser()), parent) {}

SettingsPage::SettingsPage(ControlSurface& surface, SettingsPageDialogs dialogs, QWidget* parent)
    : QWidget(parent),
      surface_(surface),
      dialogs_(std::move(dialogs)),
      layout_(this),
      hotkeyRecorder_(surface.localKeyMonitor()),
      paletteHotkeyRecorder_(surface.localKeyMonitor()) {
    setObjectName(QStringLiteral("page.settings"));
    layout_.setContentsMargins(0, 0, 0, 0);
    layout_.addWidget(&scroll_);
    scroll_.setFrameShape(QFrame::NoFrame);
    scroll_.setWidgetResizable(true);
    scroll_.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A bar that is always there keeps the width of the content the same when a rebuild makes the
    // page taller or shorter.
    scroll_.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The content pointer is kept for later calls while the scroll area takes ownership. The
    // recorder callbacks below use that pointer, so they are set only after it is.
    auto content = std::make_unique<Content>(*this, surface_);
    content_ = content.get();
    scroll_.setWidget(content.release());
    content_->rebuildNow();
    // The record buttons and the requirement notes follow the recorders.
    hotkeyRecorder_.onChange = [this] { content_->scheduleRebuild(); };
    paletteHotkeyRecorder_.onChange = [this] { content_->scheduleRebuild(); };
    // Serves a request made while the page is visible; one made while it is hidden is picked up by
    // showEvent.
    connect(&surface_, &ControlSurface::hotkeyRecordingRequested, this,
            &SettingsPage::beginRequestedRecording);
}

SettingsPage::~SettingsPage() {
    // The callbacks reach into the content, which is deleted below while both recorders still
    // exist. Without clearing them, a late change would use a deleted widget.
    hotkeyRecorder_.onChange = nullptr;
    paletteHotkeyRecorder_.onChange = nullptr;
    // The scroll area is a member: its child must go while the page still exists.
    const std::unique_ptr<QWidget> content(scroll_.takeWidget());
}

QWidget* SettingsPage::body() const {
    return content_;
}

void SettingsPage::rebuildNow() {
    content_->rebuildNow();
}

// Built from the current configuration at each call, so a dialog opened after a language change
// uses the new language.
SurfaceTexts SettingsPage::texts() const {
    return SurfaceTexts(surface_.config().language, surface_.config().language);
}

void SettingsPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The permission rows and the autostart switch show the live state.
    surface_.refreshPermissions(nullptr);
    // A window coming back from the task bar is no new visit of the page.
    if (!event->spontaneous()) {
        // Tells the persistent sections of a real visit; hideEvent applies the same test, so the
        // two notices stay paired.
        for (SettingsPersistentSection* section : content_->persistentSections()) {
            section->pageAppeared();
        }
    }
    // Qt already counts the widget as visible inside its show event, so a request made while the
    // page was hidden passes the check there.
    beginRequestedRecording();
}

void SettingsPage::beginRequestedRecording() {
    if (!isVisible()) {
        return;  // the request waits for the page to show
    }
    // Taken only after the visibility check, so a hidden page leaves the request where it is. The
    // answer has three cases: empty for no request, true for the palette recorder, false for the
    // other one.
    const auto palette = surface_.takeHotkeyRecordingRequest();
    if (!palette) {
        return;
    }
    // Both recorders are handed on, the requested one first. With true, `own` is
    // paletteHotkeyRecorder_ and `other` is hotkeyRecorder_.
    HotkeyRecorderController& own = *palette ? paletteHotkeyRecorder_ : hotkeyRecorder_;
    HotkeyRecorderController& other = *palette ? hotkeyRecorder_ : paletteHotkeyRecorder_;
    beginHotkeyRecording(surface_, own, other, *palette);
    // Looks the trigger card up by object name at any depth, because rebuilding replaces the
    // widgets and a stored pointer would go stale. If it is not found, the page just does not
    // scroll.
    if (QWidget* trigger = content_->findChild<QWidget*>(QStringLiteral("settings.trigger"))) {
        scroll_.ensureWidgetVisible(trigger, 0, 0);
    }
}

// Recordings stop on every hide, also when the window is minimized, since a page out of sight
// should not go on taking keys. Only a hide from within the program counts as leaving the page.
void SettingsPage::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    stopHotkeyRecorders();
    if (!event->spontaneous()) {
        for (SettingsPersistentSection* section : content_->persistentSections()) {
            section->pageDisappeared();
        }
    }
}

void SettingsPage::stopHotkeyRecorders() {
    hotkeyRecorder_.stopRecording();
    paletteHotkeyRecorder_.stopRecording();
}

// Joins the prefix in the current language and the reason, as in "Failed to export configuration:
// disk full". The text can be read through ioErrorMessage() while showError runs and is cleared
// when that returns, which may be before the person closes the dialog.
void SettingsPage::reportIOError(const std::string& prefixZh, const std::string& prefixEn,
                                 const std::string& description) {
    const SurfaceTexts t = texts();
    ioErrorMessage_ = t.pair(prefixZh, prefixEn) + ": " + description;
    if (dialogs_.showError) {
        dialogs_.showError(*this, settingsText(t.pair("配置操作失败", "Configuration Error")),
                           settingsText(*ioErrorMessage_), settingsText(t.pair("确定", "OK")));
    }
    ioErrorMessage_.reset();
}

void SettingsPage::exportConfig() {
    // With no chooser set, the action does nothing.
    if (!dialogs_.chooseExportFile) {
        return;
    }
    const SurfaceTexts t = texts();
    // Capturing the page is allowed because the dialogs promise to call back only while it exists.
    dialogs_.chooseExportFile(*this, settingsText(t.pair("导出配置 JSON", "Export Config JSON")),
                              [this](const std::filesystem::path& path) { exportTo(path); });
}

void SettingsPage::exportTo(const std::filesystem::path& path) {
    std::error_code error;
    // symlink_status looks at the link itself, so a link whose target is missing still counts as
    // existing and leads to the question.
    if (!std::filesystem::exists(std::filesystem::symlink_status(path, error))) {
        writeExport(path);
        return;
    }
    if (!dialogs_.confirmReplace) {
        return;  // nobody to ask: the file stays
    }
    // The file the write would really replace: a link's target, named as a whole path.
    const std::filesystem::path replaced = std::filesystem::weakly_canonical(path, error);
    // If resolving fails, the question names the path as it was chosen. The resolved name is for
    // display; the write below still gets the chosen path.
    const std::string name = (error ? path : replaced).string();
    const SurfaceTexts t = texts();
    dialogs_.confirmReplace(
        *this, settingsText(t.pair("替换已有的文件？", "Replace the existing file?")),
        settingsText(
            t.pair("“" + name + "”已存在。导出会用当前配置替换它的全部内容。",
                   "“" + name + "” already exists. Exporting replaces all of it with the current settings.")),
        settingsText(t.pair("取消", "Cancel")), settingsText(t.pair("替换", "Replace")),
        [this, path] { writeExport(path); });
}

// Gets all bytes before touching the disk, so an export that throws leaves an existing file as it
// was.
void SettingsPage::writeExport(const std::filesystem::path& path) {
    std::string bytes;
    try {
        bytes = surface_.exportConfigData();
    } catch (const std::exception& error) {
        reportIOError("配置导出失败", "Failed to export configuration", error.what());
        return;
    }
    // QSaveFile writes to a temporary file and puts it in place at commit, so the old content
    // survives until the new is complete.
    QSaveFile file(QString::fromStdString(path.string()));
    // The steps short-circuit: after a failed open or a short write, commit is not reached, and
    // the unfinished file is discarded when `file` is destroyed.
    const bool written =
        file.open(QIODevice::WriteOnly) &&
        file.write(bytes.data(), static_cast<qint64>(bytes.size())) == static_cast<qint64>(bytes.size()) &&
        file.commit();
    if (!written) {
        reportIOError("配置导出失败", "Failed to export configuration", file.errorString().toStdString());
        return;
    }
    surface_.showNotice(texts().pair("配置导出成功", "Configuration exported successfully"));
}

// First of four steps: choose a file here, read it in readImport, ask in askImport, and apply it
// once the person confirms.
void SettingsPage::importConfig() {
    if (!dialogs_.chooseImportFile) {
        return;
    }
    const SurfaceTexts t = texts();
    dialogs_.chooseImportFile(*this, settingsText(t.pair("导入配置 JSON", "Import Config JSON")),
                              [this](const std::filesystem::path& path) { readImport(path); });
}

void SettingsPage::readImport(const std::filesystem::path& path) {
    // A file chosen while another is still being read is dropped without a message.
    if (importInFlight_) {
        return;
    }
    const SurfaceTexts t = texts();
    // Which accounts have a stored key is asked of the surface here, before the work leaves this
    // thread; the set is then copied into the task for the preview.
    std::set<KeyAccount> storedKeys;
    for (const KeyAccount account : allCases<KeyAccount>()) {
        if (surface_.apiKeyLocation(account) != KeyLocation::none) {
            storedKeys.insert(account);
        }
    }
    // Both callbacks below, for failure and for success, clear this again; a new way out must do
    // so too, or no later import would start.
    importInFlight_ = true;
    // Reading the file, what it holds and what it would change take long for a large file: off the
    // main thread, with only values; the page may be gone when the answer comes.
    surface_.readOffMainThread([path, t, storedKeys, current = surface_.config(),
                                reader = surface_.configImportReader(),
                                page = QPointer<SettingsPage>(this)]() -> std::function<void()> {
        // Wraps a reason into the callback that reports it. The page is touched only inside that
        // callback, not while the file is being read.
        const auto failed = [page](std::string description) -> std::function<void()> {
            return [page, description = std::move(description)] {
                if (page) {
                    page->importInFlight_ = false;
                    page->reportIOError("配置导入失败", "Failed to import configuration", description);
                }
            };
        };
        std::string data;
        if (auto error = readImportFile(path, t, data)) {
            return failed(std::move(*error));
        }
        ConfigImportReading reading;
        // A reader that throws is turned into a normal failure, so the flag is cleared and the
        // person gets the reason.
        try {
            reading = reader(data);
        } catch (const std::exception& error) {
            return failed(error.what());
        }
        // The preview compares against the configuration copied when reading began, not against
        // later changes.
        std::string message = ConfigImportPreview::message(current, std::move(reading), t, storedKeys);
        // Mutable, so that the callback can move the file's bytes on instead of copying them; it
        // is therefore good for one run.
        return [page, data = std::move(data), message = std::move(message)]() mutable {
            if (page) {
                // Cleared before the question opens: the flag covers the reading, not the time the
                // person takes to answer.
                page->importInFlight_ = false;
                page->askImport(std::move(data), message);
            }
        };
    });
}

std::optional<std::string> SettingsPage::readImportFile(const std::filesystem::path& path,
                                                        const SurfaceTexts& t, std::string& data) {
    const std::string tooLarge =
        t.pair("文件大于 4 MB，不是配置文件。", "The file is larger than 4 MB and is no settings file.");
    std::error_code sizeError;
    // Checking the size first refuses a huge file without loading it. The limit is 4 * 1024 * 1024
    // = 4194304 bytes: a file of exactly that size passes, one of 4194305 does not.
    const std::uintmax_t size = std::filesystem::file_size(path, sizeError);
    if (sizeError) {
        return sizeError.message();
    }
    if (size > maxImportFileSize) {
        return tooLarge;
    }
    QFile file(QString::fromStdString(path.string()));
    if (!file.open(QIODevice::ReadOnly)) {
        return file.errorString().toStdString();
    }
    // Read one byte past the limit, in case the file grew after its size was taken.
    const QByteArray bytes = file.read(static_cast<qint64>(maxImportFileSize) + 1);
    // The read above asks for up to 4194305 bytes, so getting that many shows the file is over the
    // limit, even if its size was within it a moment ago.
    if (static_cast<std::uintmax_t>(bytes.size()) > maxImportFileSize) {
        return tooLarge;
    }
    // Assigned with its length, so zero bytes in the file do not cut the text short.
    data.assign(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    // Empty means success here; a returned string is the reason for failure.
    return std::nullopt;
}

void SettingsPage::askImport(std::string data, const std::string& message) {
    // With nobody to ask, the bytes are dropped and the settings stay as they are.
    if (!dialogs_.confirmImport) {
        return;
    }
    const SurfaceTexts t = texts();
    // Nothing changes before the person has seen what would.
    dialogs_.confirmImport(
        *this, settingsText(ConfigImportPreview::title(t)), settingsText(message),
        settingsText(t.pair("取消", "Cancel")), settingsText(ConfigImportPreview::confirmTitle(t)),
        [this, data = std::move(data)] {
            // Applies the very bytes the preview was made from instead of reading the file again,
            // so a change on disk in the meantime has no effect. If applying throws, the reason is
            // reported like a read failure.
            try {
                surface_.importConfigData(data);
            } catch (const std::exception& error) {
                reportIOError("配置导入失败", "Failed to import configuration", error.what());
            }
        });
}

void SettingsPage::requestReset() {
    // The alert takes the keys; a recording must not outlive the settings it would write.
    stopHotkeyRecorders();
    const SurfaceTexts t = texts();
    // Names the store the keys really are in: the keyring, or the private file when none answered.
    const std::string message =
        surface_.keyringUsable()
            ? t.pair("此操作将重置触发偏好、胶囊外观、动作排序和规则列表，但不会删除系统钥匙环中的 API Key。",
                     "This resets trigger preferences, capsule styling, action order, and rules. API keys "
                     "stored in the system keyring are preserved.")
            : t.pair("此操作将重置触发偏好、胶囊外观、动作排序和规则列表，但不会删除私有文件中的 API Key。",
                     "This resets trigger preferences, capsule styling, action order, and rules. API keys "
                     "kept in the private file are preserved.");
    // Without this dialog nothing is reset, though running recordings have already been stopped.
    if (!dialogs_.confirmReset) {
        return;
    }
    dialogs_.confirmReset(*this,
                          settingsText(t.pair("确认恢复默认配置？", "Reset All Settings to Defaults?")),
                          settingsText(message), settingsText(t.pair("取消", "Cancel")),
                          settingsText(t.pair("恢复默认配置", "Reset to Defaults")), [this] {
                              // Nor may a recording started while the question was open.
                              stopHotkeyRecorders();
                              surface_.resetConfigToDefaults();
                          });
}

}  // namespace glimmet
