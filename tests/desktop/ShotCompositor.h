// The compositor of the floating windows' screenshot programs: started and stopped between passes,
// so every window is taken with its shadow and cut to its body without one, as desktops run. The
// compositor casts shadows of its own (xcompmgr -c), so a window it would shadow by its rectangle
// shows it. GLIMMET_SHOT_COMPOSITOR=picom runs picom without a configuration instead, and
// picom-debian with the one Debian installs; the pictures are named after it.
#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <memory>

#include "app/models/CompositorMonitor.h"
#include "app/platform/linux/X11CompositorWatch.h"
#include "tests/desktop/PicomDefaults.h"
#include "tests/desktop/ShotKit.h"

namespace glimmet::shots {

class ShotCompositor {
  public:
    ShotCompositor() : monitor_(watch_) {}
    ~ShotCompositor() { set(false); }
    ShotCompositor(const ShotCompositor&) = delete;
    ShotCompositor& operator=(const ShotCompositor&) = delete;

    // What the panels follow, as the program wires them.
    const CompositorMonitor& monitor() const { return monitor_; }

    // Starts or stops the compositor; true once the watch (and so the panels) saw it happen.
    bool set(bool on) {
        if (on && !process_) {
            process_ = std::make_unique<QProcess>();
            const QString kind = chosen();
            if (kind.startsWith(QStringLiteral("picom"))) {
                process_->start(QStringLiteral("picom"),
                                rig::picomArguments(folder_.path(), kind == QStringLiteral("picom-debian")));
            } else {
                process_->start(QStringLiteral("xcompmgr"), {QStringLiteral("-c")});
            }
        } else if (!on && process_) {
            process_->terminate();
            process_->waitForFinished(3000);
            process_.reset();
        }
        const bool seen = settleUntil([&] { return monitor_.isCompositing() == on; });
        settle(300);
        return seen;
    }

    static QString name(bool on) {
        const QString kind = chosen();
        return !on ? QStringLiteral("plain") : kind.isEmpty() ? QStringLiteral("composited") : kind;
    }

  private:
    static QString chosen() {
        const QString kind = qEnvironmentVariable("GLIMMET_SHOT_COMPOSITOR");
        return kind == QStringLiteral("xcompmgr") ? QString() : kind;
    }

    QTemporaryDir folder_;
    X11CompositorWatch watch_;
    CompositorMonitor monitor_;
    std::unique_ptr<QProcess> process_;
};

}  // namespace glimmet::shots
