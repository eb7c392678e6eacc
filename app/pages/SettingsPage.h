#pragma once

#include <QScrollArea>
#include <filesystem>
#include <functional>
#include <optional>

#include "app/models/ControlSurface.h"
#include "app/models/HotkeyRecorderController.h"
#include "app/models/SurfaceTexts.h"
#include "app/pages/SettingsSectionContext.h"
#include "app/ui/SurfaceWidgets.h"

namespace glimmet {

class SettingsPage;

// The windows the settings page asks the user through. Tests replace them; the defaults are
// window-modal dialogs over the page's window (see AttachedDialog). Each returns at once; its callback
// runs when the person answers, only while `page` still exists, and not at all on a cancel.
struct SettingsPageDialogs {
    using PathChosen = std::function<void(const std::filesystem::path& file)>;
    // The file to write or to read.
    std::function<void(QWidget& page, const QString& title, PathChosen chosen)> chooseExportFile;
    std::function<void(QWidget& page, const QString& title, PathChosen chosen)> chooseImportFile;
    // `confirmed` runs when the person confirmed the reset.
    std::function<void(QWidget& page, const QString& title, const QString& message, const QString& cancel,
                       const QString& confirm, std::function<void()> confirmed)>
        confirmReset;
    // The same for an import, whose message says what it would change.
    std::function<void(QWidget& page, const QString& title, const QString& message, const QString& cancel,
                       const QString& confirm, std::function<void()> confirmed)>
        confirmImport;
    // Before an export writes over a file that exists: whatever dialog named it, the person is
    // asked here (a file chooser's answer may come from a dialog that never asked).
    std::function<void(QWidget& page, const QString& title, const QString& message, const QString& cancel,
                       const QString& confirm, std::function<void()> confirmed)>
        confirmReplace;
    std::function<void(QWidget& page, const QString& title, const QString& message, const QString& ok)>
        showError;

    // The file dialogs are the desktop's through `desktop` where it has them (none: Qt's).
    static SettingsPageDialogs system(FileChooser* desktop = nullptr);
};

// The general settings page: header, a card per section, the about footer. The sections are
// drawn anew from the surface's state, except the persistent ones, which follow it themselves; the
// scroll position is kept across rebuilds.
class SettingsPage final : public QWidget {
  public:
    // A file larger than this is refused before it is read.
    static constexpr std::uintmax_t maxImportFileSize = 4 * 1024 * 1024;

    explicit SettingsPage(ControlSurface& surface, QWidget* parent = nullptr);
    SettingsPage(ControlSurface& surface, SettingsPageDialogs dialogs, QWidget* parent = nullptr);
    ~SettingsPage() override;

    // The scrolling content, every section inside.
    QWidget* body() const;
    void rebuildNow();

    // Actions of the backup card; each opens its dialog and returns at once.
    void exportConfig();
    void importConfig();
    void requestReset();
    const std::optional<std::string>& ioErrorMessage() const { return ioErrorMessage_; }

    // The trigger section's two recorders; both stop when the page hides and before a reset.
    HotkeyRecorderController& hotkeyRecorder() { return hotkeyRecorder_; }
    HotkeyRecorderController& paletteHotkeyRecorder() { return paletteHotkeyRecorder_; }
    void stopHotkeyRecorders();
    // Begins the recording another surface asked for, once the page shows.
    void beginRequestedRecording();

  protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    class Segment;
    class Content;
    SurfaceTexts texts() const;
    void exportTo(const std::filesystem::path& path);
    void writeExport(const std::filesystem::path& path);
    void readImport(const std::filesystem::path& path);
    // The bytes of a file to import, or why it cannot be; any thread.
    static std::optional<std::string> readImportFile(const std::filesystem::path& path, const SurfaceTexts& t,
                                                     std::string& data);
    void askImport(std::string data, const std::string& message);
    void reportIOError(const std::string& prefixZh, const std::string& prefixEn,
                       const std::string& description);

    ControlSurface& surface_;
    SettingsPageDialogs dialogs_;
    QVBoxLayout layout_;
    QScrollArea scroll_;
    Content* content_ = nullptr;
    std::optional<std::string> ioErrorMessage_;
    // A file to import is being read: a second choice waits for its question.
    bool importInFlight_ = false;
    HotkeyRecorderController hotkeyRecorder_;
    HotkeyRecorderController paletteHotkeyRecorder_;
};

}  // namespace glimmet
