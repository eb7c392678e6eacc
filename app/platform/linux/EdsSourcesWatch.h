#pragma once

#include <QObject>
#include <functional>

namespace glimmet {

// Hears the desktop's source registry (Evolution Data Server) tell of a change to its sources: a
// task list added, removed, switched on or off. Only listens on the session bus (its match rules
// go out without a reply awaited); what changed is asked again by whoever is told.
class EdsSourcesWatch final : public QObject {
    Q_OBJECT

  public:
    explicit EdsSourcesWatch(std::function<void()> changed);
    ~EdsSourcesWatch() override;
    EdsSourcesWatch(const EdsSourcesWatch&) = delete;
    EdsSourcesWatch& operator=(const EdsSourcesWatch&) = delete;

  private slots:
    void sourcesChanged();

  private:
    std::function<void()> changed_;
};

}  // namespace glimmet
