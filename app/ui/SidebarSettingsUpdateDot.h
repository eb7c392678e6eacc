#pragma once

#include <QWidget>

#include "app/update/UpdateState.h"

namespace glimmet {

// The offered version as a small pill beside the sidebar's version line; takes no room while no
// update is offered.
class SidebarSettingsUpdateDot final : public QWidget {
  public:
    explicit SidebarSettingsUpdateDot(const UpdateState& state, QWidget* parent = nullptr);
    QString text() const { return text_; }
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QString text_;
};

}  // namespace glimmet
