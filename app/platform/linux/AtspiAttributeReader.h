#pragma once

#include <QList>
#include <QString>
#include <QVariant>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/platform/AccessibilityPort.h"
#include "app/platform/linux/AtspiFocusTracking.h"
#include "app/platform/linux/AtspiTransport.h"

namespace glimmet {

// The port's attributes of an element, read over AT-SPI: roles, states and interfaces translated
// into the port's vocabulary, bounds in logical pixels. The calls that no other call's answer holds
// up go out together first; the words are read only once the role says no password.
class AtspiAttributeReader {
  public:
    // Answers of calls already made, by call (interface, member and arguments).
    using Answers = std::map<QString, std::optional<QList<QVariant>>>;
    // A role asked ahead of a parent the element was known to have: the parent's path and its answer.
    struct ParentRoleAhead {
        QString path;
        std::optional<QList<QVariant>> role;
    };
    // A call on an element that reading `names` needs whatever the other calls answer, so that all
    // of them go out together: a method of an interface ("org.a11y.atspi.Text", "GetNSelections"),
    // or a property read through the properties interface. Nothing that gives text away: text is
    // read only once the role is known not to be a password's.
    struct CallAhead {
        std::string interface;
        std::string member;
        bool isProperty = false;
        // The one integer argument a method takes, if any.
        std::optional<int> argument;
        bool operator==(const CallAhead&) const = default;
    };
    // `interfaces`: the element's interfaces when known from an earlier read.
    static std::vector<CallAhead> callsAhead(const std::vector<std::string>& names,
                                             const std::optional<std::set<std::string>>& interfaces);
    // The calls of `calls`, as requests.
    static std::vector<AtspiTransport::Request> requestsAhead(const std::vector<CallAhead>& calls);

    // `devicePixelRatio`: the bounds AT-SPI gives are divided by it.
    AtspiAttributeReader(AtspiTransport& bus, AtspiFocusTracking& focus, double devicePixelRatio);

    // The attributes `names` of `element`, with the answers of some calls in hand already.
    AtSpiAttributes read(const AtSpiElement& element, const std::vector<std::string>& names,
                         AtSpiTimeout timeout, Answers answered = {},
                         const std::optional<ParentRoleAhead>& parentAhead = std::nullopt);

  private:
    class Read;

    // The words of every selection of `element`, one per line, with each placeholder of an
    // embedded object (a paragraph of a web document, a link) replaced by the words selected
    // inside it; `budget` bounds the objects visited.
    std::optional<QString> selectedWords(const AtSpiElement& element, AtSpiTimeout timeout, int depth,
                                         int& budget);
    QString expandEmbeddedObjects(const AtSpiElement& element, const QString& text, int start,
                                  AtSpiTimeout timeout, int depth, int& budget);

    AtspiTransport& bus_;
    AtspiFocusTracking& focus_;
    const double devicePixelRatio_;
};

}  // namespace glimmet
