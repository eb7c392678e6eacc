#pragma once

#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>
#include <optional>
#include <vector>

#include "app/models/AIModelSectionModel.h"

namespace glimmet {

class ElidedLabel;
class GlimmetBadge;
class GlimmetButton;
class GlimmetMonoTag;
class GlimmetStatusDot;
class GlimmetSwitch;
class SurfacePlate;

// The AI page's model endpoint card: reuse of the translation endpoint or the own endpoint
// (presets, base URL, model list, key), then the temperature and time-out sliders and the
// connection test. Its widgets live as long as the page, so a field keeps its focus and cursor
// while the settings it edits are written and published.
class AIModelSection final : public QWidget {
  public:
    explicit AIModelSection(AIModelSectionModel& model, QWidget* parent = nullptr);

    // Focus moved between two widgets of the program (either may be null).
    void focusMoved(QWidget* from, QWidget* to);
    void refresh();

  protected:
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QString text(const char* chinese, const char* english) const;
    void build();
    void buildHeader(QBoxLayout& column);
    void buildInheritedPanel(QBoxLayout& column);
    void buildEndpointBlock(QBoxLayout& column);
    void buildKeyBlock(QBoxLayout& column);
    void buildTuningRow(QBoxLayout& column);
    void buildTestRow(QBoxLayout& column);
    QLineEdit* makeField(EndpointField field, const QString& objectName);
    std::optional<EndpointField> fieldOf(const QWidget* widget) const;
    void restyle();
    void refreshModelMenu();
    void elideInheritedLine();

    AIModelSectionModel& model_;
    std::vector<QWidget*> hairlines_;
    QLabel* headerIcon_ = nullptr;
    QLabel* cardTitle_ = nullptr;
    QLabel* cardSubtitle_ = nullptr;
    GlimmetMonoTag* lanTag_ = nullptr;
    GlimmetMonoTag* fallbackTag_ = nullptr;
    GlimmetBadge* keyBadge_ = nullptr;
    QLabel* reuseTitle_ = nullptr;
    QLabel* reuseSubtitle_ = nullptr;
    GlimmetSwitch* reuseSwitch_ = nullptr;

    SurfacePlate* inheritedPanel_ = nullptr;
    GlimmetStatusDot* inheritedDot_ = nullptr;
    QLabel* inheritedTitle_ = nullptr;
    QLabel* inheritedLine_ = nullptr;
    GlimmetButton* openTranslate_ = nullptr;

    QWidget* ownEndpoint_ = nullptr;
    SurfacePlate* fallbackNotice_ = nullptr;
    QLabel* fallbackIcon_ = nullptr;
    QLabel* fallbackNote_ = nullptr;
    QLabel* presetsLabel_ = nullptr;
    std::vector<QPushButton*> chips_;
    QLabel* baseURLLabel_ = nullptr;
    QLabel* modelLabel_ = nullptr;
    QLineEdit* baseURLField_ = nullptr;
    QLineEdit* modelField_ = nullptr;
    QPushButton* fetchButton_ = nullptr;
    QToolButton* modelMenu_ = nullptr;
    std::vector<std::string> menuModels_;
    std::string menuChecked_;
    QWidget* fetchRow_ = nullptr;
    QLabel* fetchIcon_ = nullptr;
    QLabel* fetchLine_ = nullptr;

    QLabel* keyTitle_ = nullptr;
    QLabel* keyIcon_ = nullptr;
    QLabel* keyNote_ = nullptr;
    QLineEdit* keyField_ = nullptr;
    GlimmetButton* saveKeyButton_ = nullptr;
    GlimmetButton* clearKeyButton_ = nullptr;
    QLabel* lanHintIcon_ = nullptr;
    QLabel* lanHint_ = nullptr;
    QWidget* keyStatusRow_ = nullptr;
    QLabel* keyStatusIcon_ = nullptr;
    QLabel* keyStatus_ = nullptr;
    // Shown while the stored key belongs to another address than the one set.
    QWidget* keyHeldRow_ = nullptr;
    QLabel* keyHeld_ = nullptr;
    GlimmetButton* confirmKeyAddress_ = nullptr;

    QLabel* temperatureTitle_ = nullptr;
    GlimmetMonoTag* temperatureTag_ = nullptr;
    QSlider* temperatureSlider_ = nullptr;
    QLabel* temperatureHint_ = nullptr;
    QLabel* timeoutTitle_ = nullptr;
    GlimmetMonoTag* timeoutTag_ = nullptr;
    QSlider* timeoutSlider_ = nullptr;
    QLabel* timeoutHint_ = nullptr;

    GlimmetButton* testButton_ = nullptr;
    QWidget* testResult_ = nullptr;
    QLabel* testIcon_ = nullptr;
    QLabel* testLine_ = nullptr;
    bool restyling_ = false;
};

}  // namespace glimmet
