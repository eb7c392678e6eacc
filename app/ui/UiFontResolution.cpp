/*
 * Works out the fallback families on the worker and hands them to UiFontFallbacks on the main
 * thread. start reads the theme's fonts as text, the worker rebuilds them and lays out the sample
 * in five weights, and a posted task puts the result in use before it calls resolved. The tasks
 * hold copies and a weak flag instead of this object, so a destruction in between merely drops the
 * result.
 */
#include "app/ui/UiFontResolution.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QMap>
#include <QStringList>
#include <utility>

#include "app/platform/Scheduler.h"
#include "app/platform/SerialQueue.h"
#include "app/ui/UiFontFallbacks.h"

namespace glimmet {

UiFontResolution::UiFontResolution(std::shared_ptr<SerialQueue> worker, std::shared_ptr<Scheduler> mainThread,
                                   BeforeFirstMatch beforeFirstMatch)
    : worker_(std::move(worker)),
      mainThread_(std::move(mainThread)),
      beforeFirstMatch_(std::move(beforeFirstMatch)),
      alive_(std::make_shared<bool>(true)) {}

UiFontResolution::~UiFontResolution() {
    *alive_ = false;
}

void UiFontResolution::start(std::function<void()> resolved) {
    // The fonts are described here: the theme's fonts are read on the main thread only.
    QStringList fonts;
    QStringList named;
    for (const QFont& font : {QGuiApplication::font(), QFontDatabase::systemFont(QFontDatabase::GeneralFont),
                              QFontDatabase::systemFont(QFontDatabase::FixedFont)}) {
        // A font equal to an earlier one is measured once.
        if (!fonts.contains(font.toString())) {
            fonts.append(font.toString());
        }
        for (const QString& family : font.families()) {
            if (!named.contains(family)) {
                named.append(family);
            }
        }
    }
    // The exchange empties the member, so a second start gets no hook and goes straight to
    // matching.
    worker_->async([fonts, named, before = std::exchange(beforeFirstMatch_, {}), scheduler = mainThread_,
                    alive = std::weak_ptr<bool>(alive_), resolved = std::move(resolved)]() mutable {
        if (before) {
            // QFontInfo and the layouts below match fonts, so the hook has to run first.
            before(named);
        }
        QStringList families;
        QMap<QString, QString> matched;
        {
            const QString sample = UiFontFallbacks::interfaceSample();
            for (const QString& description : fonts) {
                QFont font;
                font.fromString(description);
                if (!font.families().isEmpty()) {
                    matched.insert(font.families().first(), QFontInfo(font).family());
                }
                // The weights the windows draw in: each has fonts of its own for its fallbacks.
                for (const QFont::Weight weight :
                     {QFont::Normal, QFont::Medium, QFont::DemiBold, QFont::Bold, QFont::Black}) {
                    font.setWeight(weight);
                    for (const QString& family : UiFontFallbacks::resolve(font, sample)) {
                        // First found stays first: families from the application's font come ahead
                        // of those the system fonts add.
                        if (!families.contains(family)) {
                            families.append(family);
                        }
                    }
                }
            }
        }
        // This thread's engines go; what the threads share stays.
        QFont::cleanup();
        scheduler->post([families, matched, alive, resolved = std::move(resolved)] {
            const auto living = alive.lock();
            // Either the flag's owner has gone and the lock is null, or its destructor has run and
            // the flag is false.
            if (!living || !*living) {
                return;
            }
            UiFontFallbacks::use(families, matched);
            if (resolved) {
                resolved();
            }
        });
    });
}

}  // namespace glimmet
