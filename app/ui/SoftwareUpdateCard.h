#pragma once

#include <QBoxLayout>
#include <QWidget>
#include <functional>

#include "app/models/ControlSurface.h"
#include "app/models/SurfaceTexts.h"
#include "app/ui/GlimmetTheme.h"

namespace glimmet {

class FlowLayout;

// The settings page's card for self-update: the running version and last check, the manual check,
// the automatic-check switch and interval, and a section for the updater's state. Built from the
// surface's state at construction; the page makes a new one when that state changes.
class SoftwareUpdateCard final : public QWidget {
  public:
    SoftwareUpdateCard(ControlSurface& surface, const GlimmetTheme& theme, QWidget* parent = nullptr);

  private:
    void addHeader(QBoxLayout& column);
    void addVersionRow(QBoxLayout& column);
    void addAutoCheckRows(QBoxLayout& column);
    void addStateSection(QBoxLayout& column);
    void addSkippedRow(QBoxLayout& column);
    void addReleaseNotes(QBoxLayout& column, const UpdateManifest& manifest);
    void addChecksum(QBoxLayout& column, const std::string& digest, bool verified);
    FlowLayout& addFlow(QBoxLayout& column, double horizontal, double vertical);
    void addButton(QLayout& layout, const std::string& key, bool primary, const char* name,
                   std::function<void()> action, bool pageLink = false);
    QColor headingColor() const;

    ControlSurface& surface_;
    GlimmetTheme theme_;
    SurfaceTexts texts_;
};

// The download bar: a track with a fill of at least 6 points, so that nothing done still shows.
class UpdateProgressBar final : public QWidget {
  public:
    UpdateProgressBar(double fraction, QColor track, QColor fill, QWidget* parent = nullptr);
    double fillWidth() const;
    double fraction() const { return fraction_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    double fraction_;
    QColor track_;
    QColor fill_;
};

}  // namespace glimmet
