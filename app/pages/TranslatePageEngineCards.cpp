/*
 * Draws one clickable card for each translation engine, with its name, a short description and, on
 * the right, its availability, key state and whether it is the current one. A click selects the
 * engine in the model, and the cards are then drawn anew from there. Hovering takes a shorter
 * path: the card reports enter and leave to setEngineHovered(), which just shows or hides the
 * rings recorded in rings_. hoveredEngine_ lives in the page and so carries the hover state across
 * redraws.
 */
#include <algorithm>

#include "app/pages/TranslatePage.h"
#include "app/pages/TranslatePageStyle.h"
#include "app/pages/TranslatePageWidgets.h"
#include "app/ui/GlimmetAppearance.h"
#include "app/ui/GlimmetBadge.h"
#include "app/ui/GlimmetMonoTag.h"
#include "app/ui/GlimmetStatusDot.h"
#include "app/ui/SurfaceWidgets.h"

// The engine cards: one a translation engine; the whole card chooses it.

namespace glimmet {

std::unique_ptr<QWidget> TranslatePage::buildEngineCards() {
    const GlimmetTheme theme = glimmetTheme(*this);
    const TranslateColors colors(theme);
    auto cards = std::make_unique<QWidget>();
    QBoxLayout& column = translateFill(*cards, QBoxLayout::TopToBottom, 9);
    // The entries belong to the previous set of cards. Without this, rings_ would grow by a set of
    // stale entries with every redraw.
    rings_.clear();
    for (const TranslationEngine engine : allCases<TranslationEngine>()) {
        const bool selected = model_->engine() == engine;
        auto* button = addTo<TranslateEngineCard>(
            column, selected, [this, engine](bool inside) { setEngineHovered(engine, inside); });
        button->setObjectName(QStringLiteral("translate.engine.") + translateString(rawValue(engine)));
        connect(button, &QAbstractButton::clicked, this, [this, engine] { model_->selectEngine(engine); });
        // The chosen card never shows the ring.
        if (!selected) {
            auto ring =
                std::make_unique<TranslateEngineRing>(*button, colorWithAlpha(theme.tealBright(), 0.42));
            ring->setObjectName(QStringLiteral("translate.engineRing.") + translateString(rawValue(engine)));
            // Taken from the page's state, because a card rebuilt under a resting pointer may get
            // no new enter event.
            ring->setVisible(hoveredEngine_ == engine);
            std::make_unique<TranslateRingFollower>(*button, *ring).release();
            // Recorded with its engine so that setEngineHovered() can find it. The selected engine
            // has no entry, and hovering it therefore hides the other rings and shows none.
            rings_.emplace_back(engine, ring.release());
        }

        auto body = std::make_unique<QWidget>();
        QBoxLayout& row = translateFill(*body, QBoxLayout::LeftToRight, 12);
        QBoxLayout* lead = addRow(row, 10);
        if (selected) {
            addTo<GlimmetStatusDot>(*lead, theme.tealBright(), 7);
        }
        // The engine's one name, as every page and the bubble show it.
        const std::string_view name = displayName(engine, isChinese());
        // A string_view need not end in a null character, so the length is passed along.
        const QString title = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
        QString subtitle;
        switch (engine) {
            case TranslationEngine::apertium:
                subtitle = localized("免费 · 零外传");
                break;
            case TranslationEngine::openAICompatible:
                // Names the store the key really goes to.
                subtitle = model_->key(KeyAccount::openAIAPIKey).keyringUsable()
                               ? text("钥匙环存储 · 兼容 OpenAI / DeepSeek / Ollama",
                                      "Keyring · OpenAI / DeepSeek / Ollama")
                               : text("私有文件存储 · 兼容 OpenAI / DeepSeek / Ollama",
                                      "Private File · OpenAI / DeepSeek / Ollama");
                break;
            case TranslationEngine::deepL:
                subtitle = text("精准长文翻译 · 支持 Free / Pro", "High-Accuracy · Free / Pro");
                break;
        }
        addTo<SurfaceLabel>(*lead, title, 14, selected ? QFont::DemiBold : QFont::Medium, colors.heading);
        addTo<GlimmetMonoTag>(*lead, subtitle, !selected)
            ->setObjectName(QStringLiteral("translate.engineSubtitle.") + translateString(rawValue(engine)));
        row.addStretch(1);
        row.addSpacing(8);
        QBoxLayout* trailing = addRow(row, 8);
        // Two independent notes can follow: availability, for the on-device engine only, and key
        // state, for an engine whose status is not none. A selected on-device engine that is
        // available gets neither note from the first check, just the current badge further down.
        const EngineKeyStatus status = model_->keyStatus(engine);
        if (engine == TranslationEngine::apertium) {
            // Still selectable where the system has no on-device translation, but it says so.
            if (const auto reason = surface_.onDeviceTranslationUnavailableReason()) {
                auto* unavailable =
                    addTo<SurfaceLabel>(*trailing, text("本机不可用", "Unavailable here"), 12, QFont::Medium,
                                        selected ? colors.amber : theme.muted());
                unavailable->setObjectName(QStringLiteral("translate.onDeviceUnavailable"));
                unavailable->setToolTip(QString::fromStdString(*reason));
            } else if (!selected) {
                addTo<SurfaceLabel>(*trailing, text("系统原生", "Built-in"), 12, QFont::Medium,
                                    theme.muted());
            }
        }
        if (status != EngineKeyStatus::none) {
            QBoxLayout* key = addRow(*trailing, 5);
            // These defaults describe an idle engine without a key, so missingIdle has nothing to
            // change. missingSelected keeps the label and the medium weight and turns dot and text
            // amber, while saved and lanDirect replace all four values.
            QColor dot = theme.subtle();
            QColor ink = theme.muted();
            QString label = localized("未配置");
            QFont::Weight weight = QFont::Medium;
            switch (status) {
                case EngineKeyStatus::saved:
                    dot = colors.green;
                    ink = theme.tealInk();
                    label = text("已配置 Key", "Key Saved");
                    weight = QFont::DemiBold;
                    break;
                case EngineKeyStatus::lanDirect:
                    dot = theme.tealBright();
                    ink = theme.tealInk();
                    label = text("局域网直连", "LAN Direct");
                    weight = QFont::DemiBold;
                    break;
                case EngineKeyStatus::missingSelected:
                    dot = colors.amber;
                    ink = colors.amber;
                    break;
                case EngineKeyStatus::missingIdle:
                // Ruled out by the check above; it is listed to keep the switch free of a default
                // branch.
                case EngineKeyStatus::none:
                    break;
            }
            addTo<GlimmetStatusDot>(*key, dot, 6);
            auto* keyText = addTo<SurfaceLabel>(*key, label, 11.5, weight, ink);
            keyText->setObjectName(QStringLiteral("translate.keyStatus.") +
                                   translateString(rawValue(engine)));
        }
        if (selected) {
            auto* badge = addTo<GlimmetBadge>(*trailing, localized("当前引擎"), false, false);
            badge->setObjectName(QStringLiteral("translate.currentBadge"));
        }
        // Handed over last, when the row is complete; body is empty after the move.
        button->card().setContent(std::move(body));
    }
    return cards;
}

}  // namespace glimmet
