#pragma once

#include <QObject>

#include "app/models/AskAITargetsModel.h"

namespace glimmet {

// Tells the model which of the AI card's fields has the keyboard, so a refresh leaves the text
// the person is typing alone.
class AskAIFieldFocus final : public QObject {
  public:
    explicit AskAIFieldFocus(AskAITargetsModel& model, QObject* parent = nullptr);

    void watch(QWidget& field, AskAIField which);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    AskAITargetsModel& model_;
};

}  // namespace glimmet
