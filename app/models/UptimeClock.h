#pragma once

#include <QObject>
#include <string>

namespace glimmet {

// The running time as shown on the overview page. Kept apart from the coordinator's state so that
// a tick refreshes only the views that show it.
class UptimeClock final : public QObject {
    Q_OBJECT

  public:
    explicit UptimeClock(std::string text = "00:00:00") : text_(std::move(text)) {}

    const std::string& text() const { return text_; }
    // Publishes a new text; the same text again notifies nobody.
    void update(const std::string& text);

  signals:
    void textChanged(const QString& text);

  private:
    std::string text_;
};

}  // namespace glimmet
