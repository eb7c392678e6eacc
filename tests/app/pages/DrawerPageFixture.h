/*
 * Drives one drawer of the actions page from a test: it builds the page on a fake surface, expands
 * a chosen action kind through the page's model, then finds widgets by object name, reads their
 * texts or types into them. openDrawer must run first, since find and type work on the page it
 * creates.
 */
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include "app/pages/ActionsPage.h"
#include "app/pages/DrawerMenuPicker.h"
#include "app/ui/GlimmetBadge.h"
#include "app/ui/GlimmetButton.h"
#include "app/ui/GlimmetMonoTag.h"
#include "app/ui/GlimmetSwitch.h"
#include "app/ui/SurfaceWidgets.h"
#include "tests/app/FakeControlSurface.h"
#include "tests/app/QtApplicationEnvironment.h"

namespace glimmet::testing_support {

// The actions page with one drawer open, on a fake surface.
class DrawerPageFixture : public ::testing::Test {
  protected:
    DrawerPageFixture() { surface.configValue.language = "en"; }

    // Each call builds a new page, so the toggle acts on a model no earlier call has touched.
    void openDrawer(ActionKind kind) {
        page = std::make_unique<ActionsPage>(surface);
        page->resize(900, 1400);
        page->show();
        settle();
        page->model().toggleExpanded(kind);
        settle();
    }

    // Several rounds, because handling one event can post another.
    static void settle() {
        for (int i = 0; i < 3; ++i) {
            QApplication::processEvents();
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    template <typename W>
    W* find(const QString& name) {
        return page->findChild<W*>(name);
    }

    // Every label text under a widget, in order.
    static QStringList labelTexts(const QWidget& root) {
        QStringList texts;
        for (const QLabel* label : root.findChildren<QLabel*>()) {
            if (!label->text().isEmpty()) {
                texts << label->text();
            }
        }
        return texts;
    }

    static QStringList pickerTitles(const DrawerMenuPicker& picker) {
        QStringList titles;
        for (int i = 0; i < picker.count(); ++i) {
            titles << picker.itemText(i);
        }
        return titles;
    }

    void type(const QString& fieldName, const QString& text) {
        auto* field = find<QLineEdit>(fieldName);
        ASSERT_NE(field, nullptr) << fieldName.toStdString();
        // Selecting first makes the keys replace the old text instead of adding to it.
        field->selectAll();
        QTest::keyClicks(field, text);
    }

    // Declared before the page, so it outlives the page built on it.
    FakeControlSurface surface;
    std::unique_ptr<ActionsPage> page;
};

}  // namespace glimmet::testing_support
