#pragma once

#include <QTimeZone>

#include "app/models/ControlSurface.h"
#include "app/models/LogsPageModel.h"
#include "app/ui/SurfaceWidgets.h"

namespace glimmet {

// The diagnostic console: the published log newest first, narrowed by category and level, copied
// whole and cleared. Changes no setting and writes nothing to disk.
class LogsPage final : public RebuildingView {
  public:
    explicit LogsPage(ControlSurface& surface, QWidget* parent = nullptr);

    const LogsPageModel& model() const { return model_; }
    void selectCategory(std::optional<MemoryLogRing::LogCategory> category);
    void setLevelFilter(LogLevelFilter filter);
    void copyAllLogs();
    void clearAllLogs();
    void resetFilters();
    // Rows show times in this zone (the system's unless a test sets one).
    void setTimeZone(const QTimeZone& zone);

  protected:
    std::unique_ptr<QWidget> build() override;

  private:
    bool isChinese() const;
    QString text(const char* chinese, const char* english) const;
    void addHeader(QBoxLayout& column, const GlimmetTheme& theme, std::size_t shown);
    void addFilterBar(QBoxLayout& column, const GlimmetTheme& theme);
    void addListCard(QBoxLayout& column, const GlimmetTheme& theme,
                     const std::vector<MemoryLogRing::LogEntry>& entries);
    std::unique_ptr<QWidget> makeList(const GlimmetTheme& theme,
                                      const std::vector<MemoryLogRing::LogEntry>& entries) const;
    std::unique_ptr<QWidget> makeEmptyState(const GlimmetTheme& theme);

    ControlSurface& surface_;
    LogsPageModel model_;
    QTimeZone timeZone_ = QTimeZone::systemTimeZone();
};

}  // namespace glimmet
