#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>

namespace glimmet {

// Hears the accessibility bus announce a change of org.a11y.Status (PropertiesChanged on
// /org/a11y/bus). Main thread.
class AtSpiStatusListener final : public QObject {
    Q_OBJECT

  public:
    explicit AtSpiStatusListener(std::function<void()> changed);
    ~AtSpiStatusListener() override;
    AtSpiStatusListener(const AtSpiStatusListener&) = delete;
    AtSpiStatusListener& operator=(const AtSpiStatusListener&) = delete;

    // Whether the session bus took the subscription.
    bool isListening() const { return listening_; }

  private slots:
    void propertiesChanged(const QString& interface, const QVariantMap& changed,
                           const QStringList& invalidated);

  private:
    std::function<void()> changed_;
    bool listening_ = false;
};

}  // namespace glimmet
