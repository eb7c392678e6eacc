/*
 * Gathers the strings of a widget and its descendants into one flat list, so that a test can
 * search them for a wording. collectTexts appends to the caller's vector, and textsOf wraps it
 * with a fresh one. Visibility is not checked, and empty strings and repeats stay in the list.
 */
#pragma once

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QWidget>
#include <string>
#include <vector>

#include "app/ui/GlimmetBadge.h"
#include "app/ui/GlimmetModePill.h"
#include "app/ui/GlimmetMonoTag.h"

namespace glimmet::testing_support {

// Every text a widget tree shows, hides for later, or tells a screen reader.
inline void collectTexts(const QWidget& root, std::vector<std::string>& out) {
    // The root is put in by hand because findChildren returns descendants without the widget it is
    // called on.
    std::vector<const QWidget*> widgets{&root};
    for (const QWidget* child : root.findChildren<QWidget*>()) {
        widgets.push_back(child);
    }
    for (const QWidget* widget : widgets) {
        out.push_back(widget->toolTip().toStdString());
        out.push_back(widget->accessibleName().toStdString());
        // The first matching type decides which texts are read, so a widget goes through one
        // branch at most; tooltip and accessible name are taken before it whatever the type.
        if (const auto* label = qobject_cast<const QLabel*>(widget)) {
            out.push_back(label->text().toStdString());
        } else if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
            out.push_back(button->text().toStdString());
        } else if (const auto* field = qobject_cast<const QLineEdit*>(widget)) {
            out.push_back(field->text().toStdString());
            out.push_back(field->placeholderText().toStdString());
        } else if (const auto* editor = qobject_cast<const QPlainTextEdit*>(widget)) {
            // Just the placeholder is collected here; the document's own text is left out.
            out.push_back(editor->placeholderText().toStdString());
        } else if (const auto* combo = qobject_cast<const QComboBox*>(widget)) {
            for (int i = 0; i < combo->count(); ++i) {
                out.push_back(combo->itemText(i).toStdString());
            }
        } else if (const auto* badge = dynamic_cast<const GlimmetBadge*>(widget)) {
            out.push_back(badge->text().toStdString());
        } else if (const auto* tag = dynamic_cast<const GlimmetMonoTag*>(widget)) {
            out.push_back(tag->text().toStdString());
        } else if (const auto* pill = dynamic_cast<const GlimmetModePillBase*>(widget)) {
            for (int i = 0; i < pill->segmentCount(); ++i) {
                out.push_back(pill->segmentTitle(i).toStdString());
            }
        }
    }
}

inline std::vector<std::string> textsOf(const QWidget& root) {
    std::vector<std::string> out;
    collectTexts(root, out);
    return out;
}

}  // namespace glimmet::testing_support
