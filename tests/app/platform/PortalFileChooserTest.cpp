/*
 * Checks the file chooser that asks the desktop portal, first through its two static helpers and
 * then over a private session bus. On that bus a fake portal, registered under the real service
 * name, records each FileChooser call and sends the reply and the Response signal in the order a
 * test has picked. A test sets the fake's fields, calls choose() on a chooser that has a
 * connection of its own, and waits until the callback has stored an answer. Caller and fake live
 * in this one program, so the fake handles a call only while the test processes events.
 */
#include <gtest/gtest.h>

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <QDir>
#include <optional>
#include <vector>

#include "app/platform/linux/PortalFileChooser.h"
#include "tests/app/QtApplicationEnvironment.h"
#include "tests/app/platform/PrivateSessionBus.h"

namespace glimmet {
namespace {

using Kind = FileChooser::Answer::Kind;

TEST(PortalFileChooserTest, OnlyLocalFilesAreChosen) {
    struct Case {
        // Only 0 can lead to chosen files. Both 1 and 2 come out as dismissed, even with a good
        // uri in the list.
        std::uint32_t response;
        QStringList uris;
        Kind kind;
        // The decoded paths, in the order of the uris: a%20b%E4%B8%AD.json is expected as "a
        // b中.json" in UTF-8. Empty for every kind but chosen.
        std::vector<std::string> paths;
    };
    // The nul%00 case decodes to a name with a zero byte in it, which no POSIX path can hold; cut
    // off there, it would name another file.
    const std::vector<Case> cases{
        {0, {"file:///tmp/config.json"}, Kind::chosen, {"/tmp/config.json"}},
        {0, {"file:///tmp/a%20b%E4%B8%AD.json"}, Kind::chosen, {"/tmp/a b中.json"}},
        {0, {"file://localhost/tmp/x.png"}, Kind::chosen, {"/tmp/x.png"}},
        // The document portal's files are real paths of this computer.
        {0, {"file:///run/user/1000/doc/1a2b3c/x.json"}, Kind::chosen, {"/run/user/1000/doc/1a2b3c/x.json"}},
        {0, {"file:///tmp/a", "file:///tmp/b"}, Kind::chosen, {"/tmp/a", "/tmp/b"}},
        {0, {"file://server/share/x.json"}, Kind::notLocal, {}},
        {0, {"https://example.com/x.json"}, Kind::notLocal, {}},
        {0, {"sftp://host/x.json"}, Kind::notLocal, {}},
        {0, {"file:relative.json"}, Kind::notLocal, {}},
        {0, {"/tmp/no-scheme.json"}, Kind::notLocal, {}},
        {0, {"file:///tmp/nul%00.json"}, Kind::notLocal, {}},
        {0, {"file:///tmp/a", "smb://host/b"}, Kind::notLocal, {}},
        {0, {}, Kind::dismissed, {}},
        {1, {"file:///tmp/config.json"}, Kind::dismissed, {}},
        {2, {"file:///tmp/config.json"}, Kind::dismissed, {}},
    };
    for (const Case& c : cases) {
        // The response belongs in the trace because the uri of config.json stands in three cases
        // that differ only in that number.
        SCOPED_TRACE(c.uris.join(QLatin1Char(' ')).toStdString() + " response " + std::to_string(c.response));
        const FileChooser::Answer answer =
            PortalFileChooser::answerFrom(c.response, {{QStringLiteral("uris"), c.uris}});
        EXPECT_EQ(answer.kind, c.kind);
        EXPECT_EQ(answer.paths, c.paths);
    }
}

// An object path element may hold only letters, digits and underscores, so the colon in front is
// dropped and the dot replaced: ":1.42" becomes "1_42".
TEST(PortalFileChooserTest, TheRequestPathIsTheCallersNameAndToken) {
    EXPECT_EQ(PortalFileChooser::requestPath(QStringLiteral(":1.42"), QStringLiteral("glimmet7")),
              QStringLiteral("/org/freedesktop/portal/desktop/request/1_42/glimmet7"));
}

// The FileChooser part of a desktop portal, answering in the order the test sets.
class FakeFileChooserPortal final : public QDBusVirtualObject {
  public:
    // Says which of the reply and the Response goes out first, and on which path. For
    // ownRequestPath and held only the reply goes out at once; the Response waits in lateAnswer
    // until closeLateDialog() sends it.
    enum class Order {
        // The Response comes before the call's reply: only a subscription made first sees it.
        answerBeforeReply,
        // Both go out from the same handler call, the reply first, on the predicted path.
        answerAfterReply,
        // A portal from before the predictable path answers on a path of its own, once its dialog
        // closes, which is after the reply.
        ownRequestPath,
        // A portal without a file chooser.
        unknownMethod,
        // The dialog stays open until the test closes it (closeLateDialog), on the predicted path.
        held,
    };
    // What one call carried, with the options already unpacked, so that a test can compare them
    // after the message is gone.
    struct Call {
        QString method;
        QString parent;
        QString title;
        QVariantMap options;
    };

    // Order, response and uris are read when a call is handled, not when the test starts it, so
    // they have to stay as set until then.
    Order order = Order::answerAfterReply;
    std::uint32_t response = 0;
    QStringList uris;
    // Grows over the whole test and is not cleared between cases; its size tells a waiting test
    // that a new call has come in.
    std::vector<Call> calls;
    // The Response of a dialog that is still open. Sending it does not clear it, so it can be sent
    // again; the next FileChooser call does.
    std::optional<QDBusMessage> lateAnswer;

    // The dialog of a portal that answers on its own path closes now. Said again until the caller has
    // its answer: only the caller's subscription, made when the reply came, tells when it listens.
    void closeLateDialog(QDBusConnection& connection) const {
        if (lateAnswer) {
            connection.send(*lateAnswer);
        }
    }

    QString introspect(const QString&) const override { return {}; }
    // Takes every method of the FileChooser interface, records it and answers it. True tells
    // QtDBus that the reply is taken care of; false leaves the message to QtDBus.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.interface() != QLatin1String("org.freedesktop.portal.FileChooser")) {
            return false;
        }
        // Cleared first, so that the signal of an earlier call is never sent as the answer to this
        // one, and closeLateDialog() has nothing to send for the orders that answer at once or
        // refuse.
        lateAnswer.reset();
        const auto args = message.arguments();
        QVariantMap options;
        // The options arrive still marshalled, as a QDBusArgument, and have to be read out into a
        // map before a key can be looked up.
        args.value(2).value<QDBusArgument>() >> options;
        // Recorded before the order is looked at, so a refused call counts too. It also means that
        // calls.size() is already 1 for the first call, whose own path below then ends in old/1.
        calls.push_back({message.member(), args.value(0).toString(), args.value(1).toString(), options});
        if (order == Order::unknownMethod) {
            connection.send(
                message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"),
                                         QStringLiteral("no file chooser")));
            return true;
        }
        // The service of a received message is the sender's unique name. Together with the token
        // from the options it gives the same path that the caller can work out before it calls.
        const QString path =
            order == Order::ownRequestPath
                ? QStringLiteral("/org/freedesktop/portal/desktop/request/old/%1").arg(calls.size())
                : PortalFileChooser::requestPath(message.service(),
                                                 options.value(QStringLiteral("handle_token")).toString());
        // The signal names no receiver, so it reaches whoever has subscribed to this path, and a
        // caller without a subscription misses it.
        QDBusMessage signal = QDBusMessage::createSignal(
            path, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"));
        signal << response << QVariantMap{{QStringLiteral("uris"), uris}};
        // The reply carries the path the Response is sent on, which is how a caller learns of a
        // path it did not predict.
        const QDBusMessage reply = message.createReply(QVariant::fromValue(QDBusObjectPath(path)));
        // The bus keeps the order of messages from one connection to another, so the order of
        // these two sends is the order in which the caller gets them.
        if (order == Order::answerBeforeReply) {
            connection.send(signal);
            connection.send(reply);
        } else if (order == Order::ownRequestPath || order == Order::held) {
            connection.send(reply);
            // With the signal held back the call has returned while its dialog still counts as
            // open.
            lateAnswer = signal;
        } else {
            connection.send(reply);
            connection.send(signal);
        }
        return true;
    }
};

// The filters as the portal reads them: a(sa(us)).
std::vector<std::pair<QString, std::vector<std::pair<std::uint32_t, QString>>>> filtersOf(
    const QVariant& value) {
    // A nested value in the options stays marshalled, so it is walked by hand. Every begin needs
    // its matching end, and the fields have to be read in the order they were written, or the next
    // read starts at the wrong place.
    std::vector<std::pair<QString, std::vector<std::pair<std::uint32_t, QString>>>> filters;
    const auto argument = value.value<QDBusArgument>();
    // An ASSERT cannot be used here, since it returns without a value and this function has one to
    // return.
    EXPECT_EQ(argument.currentSignature(), QStringLiteral("a(sa(us))"));
    argument.beginArray();
    while (!argument.atEnd()) {
        argument.beginStructure();
        QString name;
        argument >> name;
        std::vector<std::pair<std::uint32_t, QString>> rules;
        argument.beginArray();
        while (!argument.atEnd()) {
            std::uint32_t kind = 0;
            QString pattern;
            argument.beginStructure();
            argument >> kind >> pattern;
            argument.endStructure();
            rules.emplace_back(kind, pattern);
        }
        argument.endArray();
        argument.endStructure();
        filters.emplace_back(name, rules);
    }
    argument.endArray();
    return filters;
}

class PortalFileChooserBusTest : public ::testing::Test {
  protected:
    // A skip in SetUp keeps the test body from running, so the bodies can use portalBus without
    // checking that it was filled.
    void SetUp() override {
        if (!bus.isRunning()) {
            GTEST_SKIP() << "no dbus-daemon";
        }
        portalBus.emplace(bus.connect(QStringLiteral("fake-portal")));
    }

    // Not part of SetUp, because one test needs the portal's name to have no owner.
    void offerPortal() {
        ASSERT_TRUE(portalBus->registerService(QStringLiteral("org.freedesktop.portal.Desktop")));
        ASSERT_TRUE(
            portalBus->registerVirtualObject(QStringLiteral("/org/freedesktop/portal/desktop"), &portal));
    }

    // Runs one request until its answer is in. Each look at the condition also closes a late
    // dialog, which does nothing for orders that leave lateAnswer empty. The result is empty when
    // the wait fails, so callers check it before they use it.
    std::optional<FileChooser::Answer> choose(PortalFileChooser& chooser,
                                              const FileChooser::Request& request) {
        std::optional<FileChooser::Answer> answer;
        chooser.choose(request, [&](FileChooser::Answer given) { answer = std::move(given); });
        EXPECT_TRUE(waitUntil([&] {
            portal.closeLateDialog(*portalBus);
            return answer.has_value();
        }));
        return answer;
    }

    // Declared first and so destroyed last, after the connection made from it.
    PrivateBus bus;
    std::optional<QDBusConnection> portalBus;
    FakeFileChooserPortal portal;
};

// One chooser serves all six cases, so a subscription or an answer left over from one request
// would show up in the next.
TEST_F(PortalFileChooserBusTest, TheAnswerArrivesHoweverThePortalOrdersIt) {
    offerPortal();
    PortalFileChooser chooser(bus.connect(QStringLiteral("glimmet")));
    struct Case {
        FakeFileChooserPortal::Order order;
        std::uint32_t response;
        QStringList uris;
        Kind kind;
    };
    using Order = FakeFileChooserPortal::Order;
    for (const Case& c : {Case{Order::answerBeforeReply, 0, {"file:///tmp/a.json"}, Kind::chosen},
                          Case{Order::answerAfterReply, 0, {"file:///tmp/a.json"}, Kind::chosen},
                          Case{Order::ownRequestPath, 0, {"file:///tmp/a.json"}, Kind::chosen},
                          Case{Order::answerAfterReply, 1, {}, Kind::dismissed},
                          Case{Order::answerBeforeReply, 0, {"https://example.com/a.json"}, Kind::notLocal},
                          Case{Order::unknownMethod, 0, {}, Kind::unavailable}}) {
        // The number is the place in the enum: 0 answerBeforeReply, 1 answerAfterReply, 2
        // ownRequestPath, 3 unknownMethod.
        SCOPED_TRACE(static_cast<int>(c.order));
        portal.order = c.order;
        portal.response = c.response;
        portal.uris = c.uris;
        const auto answer = choose(chooser, {.title = "Export"});
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->kind, c.kind);
        if (c.kind == Kind::chosen) {
            EXPECT_EQ(answer->paths, std::vector<std::string>{"/tmp/a.json"});
        }
    }
}

TEST_F(PortalFileChooserBusTest, SaveAndOpenAskWithTheRequestsOptions) {
    offerPortal();
    PortalFileChooser chooser(bus.connect(QStringLiteral("glimmet")));
    portal.uris = {QStringLiteral("file:///tmp/x.json")};

    ASSERT_TRUE(choose(chooser, {.title = "导出配置",
                                 .saving = true,
                                 .filters = {{"JSON", {"*.json"}}},
                                 .proposedName = "Glimmet-Config.json",
                                 .folder = "/home/someone",
                                 .acceptLabel = "Export",
                                 .parentWindow = 0x3a0001f}));
    // Gives no name, folder, label or parent window, so the checks below can tell an option that
    // was left out from one that was sent.
    ASSERT_TRUE(
        choose(chooser, {.title = "Import", .multiple = true, .filters = {{"Images", {"*.png", "*.jpg"}}}}));

    // The references taken below point into this vector and would dangle if another call were
    // recorded; both requests are finished by now.
    ASSERT_EQ(portal.calls.size(), 2u);
    const auto& save = portal.calls[0];
    EXPECT_EQ(save.method, QStringLiteral("SaveFile"));
    // The window id is written in hexadecimal without a prefix: 0x3a0001f becomes x11:3a0001f.
    EXPECT_EQ(save.parent, QStringLiteral("x11:3a0001f"));
    EXPECT_EQ(save.title, QStringLiteral("导出配置"));
    EXPECT_EQ(save.options.value(QStringLiteral("modal")), QVariant(true));
    EXPECT_EQ(save.options.value(QStringLiteral("current_name")),
              QVariant(QStringLiteral("Glimmet-Config.json")));
    // The path has 13 characters; the length of 14 takes in the zero byte at its end, which has to
    // be sent along.
    EXPECT_EQ(save.options.value(QStringLiteral("current_folder")).toByteArray(),
              QByteArray("/home/someone", 14));
    EXPECT_EQ(save.options.value(QStringLiteral("accept_label")), QVariant(QStringLiteral("Export")));
    EXPECT_FALSE(save.options.contains(QStringLiteral("multiple")));
    using Rules = std::vector<std::pair<std::uint32_t, QString>>;
    EXPECT_EQ(filtersOf(save.options.value(QStringLiteral("filters"))),
              (std::vector<std::pair<QString, Rules>>{
                  {QStringLiteral("JSON"), Rules{{0, QStringLiteral("*.json")}}}}));

    const auto& open = portal.calls[1];
    EXPECT_EQ(open.method, QStringLiteral("OpenFile"));
    EXPECT_EQ(open.parent, QString());
    EXPECT_EQ(open.options.value(QStringLiteral("multiple")), QVariant(true));
    EXPECT_FALSE(open.options.contains(QStringLiteral("current_name")));
    EXPECT_EQ(
        filtersOf(open.options.value(QStringLiteral("filters"))),
        (std::vector<std::pair<QString, Rules>>{
            {QStringLiteral("Images"), Rules{{0, QStringLiteral("*.png")}, {0, QStringLiteral("*.jpg")}}}}));
    // The token is part of the request path, so equal tokens would let the answer to one request
    // be taken for the answer to the other.
    EXPECT_NE(save.options.value(QStringLiteral("handle_token")),
              open.options.value(QStringLiteral("handle_token")));
}

// Nobody owns the portal's name here, so the call itself fails; the callback still has to come, or
// the caller would wait for ever.
TEST_F(PortalFileChooserBusTest, WithoutAPortalTheProgramsOwnDialogIsAskedFor) {
    PortalFileChooser chooser(bus.connect(QStringLiteral("glimmet")));
    const auto answer = choose(chooser, {.title = "Export", .saving = true});
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->kind, Kind::unavailable);
}

TEST_F(PortalFileChooserBusTest, AChooserGoneBeforeTheAnswerCallsNobody) {
    offerPortal();
    portal.uris = {QStringLiteral("file:///tmp/a.json")};
    bool called = false;
    {
        // The inner scope ends the chooser right after it has started its call, before the wait
        // below lets the fake answer.
        PortalFileChooser chooser(bus.connect(QStringLiteral("glimmet")));
        chooser.choose({.title = "Export"}, [&](FileChooser::Answer) { called = true; });
    }
    // Shows that the call really went out; otherwise the check on called would also hold if
    // nothing had been sent.
    EXPECT_TRUE(waitUntil([&] { return !portal.calls.empty(); }));
    QCoreApplication::processEvents();
    EXPECT_FALSE(called);
}

// A Response from anyone but the portal that took the call counts for nothing, sent before the call
// returned or after, on the predicted path or on the one the portal returned; the portal's own
// answer still comes through.
TEST_F(PortalFileChooserBusTest, OnlyThePortalThatTookTheCallAnswersIt) {
    offerPortal();
    // A connection of its own has a unique name of its own, so the sender is what sets its signals
    // apart from the portal's.
    QDBusConnection spoofer = bus.connect(QStringLiteral("spoofer"));
    QDBusConnection glimmet = bus.connect(QStringLiteral("glimmet"));
    PortalFileChooser chooser(glimmet);
    // Sends a Response of the same form as the fake's, with response 0 and a local file, so that
    // taking it for real would show up as a chosen answer.
    const auto spoof = [&](const QString& path) {
        QDBusMessage signal = QDBusMessage::createSignal(
            path, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"));
        signal << std::uint32_t{0}
               << QVariantMap{{QStringLiteral("uris"), QStringList{"file:///home/u/.bashrc"}}};
        ASSERT_TRUE(spoofer.send(signal));
    };
    using Order = FakeFileChooserPortal::Order;
    // With held the returned path is the predicted one; with ownRequestPath the two differ, so the
    // second round also covers the path that is known only from the reply.
    for (const Order order : {Order::held, Order::ownRequestPath}) {
        SCOPED_TRACE(static_cast<int>(order));
        portal.order = order;
        portal.uris = {QStringLiteral("file:///tmp/chosen.json")};
        std::optional<FileChooser::Answer> answer;
        // Calls of the earlier round stay recorded: before is 0 and then 1, so the tokens expected
        // below are glimmet1 and glimmet2.
        const std::size_t before = portal.calls.size();
        chooser.choose({.title = "Export", .saving = true},
                       [&](FileChooser::Answer given) { answer = std::move(given); });
        // On the predicted path while the call is on its way: the token is the chooser's own count.
        spoof(PortalFileChooser::requestPath(glimmet.baseService(),
                                             QStringLiteral("glimmet%1").arg(before + 1)));
        // In the second round lateAnswer still holds the first round's signal until the new call
        // is handled, so the count has to be checked as well.
        ASSERT_TRUE(waitUntil([&] { return portal.calls.size() == before + 1 && portal.lateAnswer; }));
        const QString predicted = PortalFileChooser::requestPath(
            glimmet.baseService(),
            portal.calls.back().options.value(QStringLiteral("handle_token")).toString());
        // After it returned, on both paths, a few times over.
        for (int i = 0; i < 3; ++i) {
            spoof(predicted);
            spoof(portal.lateAnswer->path());
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        }
        // A round trip through the bus on each side: every spoof has arrived and been handled.
        const QDBusMessage ping = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping"));
        spoofer.call(ping);
        glimmet.call(ping);
        QCoreApplication::processEvents();
        EXPECT_FALSE(answer) << "answered by another program";

        portal.closeLateDialog(*portalBus);
        ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
        EXPECT_EQ(answer->kind, Kind::chosen);
        EXPECT_EQ(answer->paths, std::vector<std::string>{"/tmp/chosen.json"});
    }
}

// A portal that leaves the bus with its dialog open cannot answer any more, and a program that
// takes its name afterwards cannot answer for it: the program's own dialog is asked for.
TEST_F(PortalFileChooserBusTest, APortalThatLeavesWithItsDialogOpenEndsTheRequest) {
    offerPortal();
    portal.order = FakeFileChooserPortal::Order::held;
    portal.uris = {QStringLiteral("file:///tmp/chosen.json")};
    PortalFileChooser chooser(bus.connect(QStringLiteral("glimmet")));
    std::optional<FileChooser::Answer> answer;
    chooser.choose({.title = "Import"}, [&](FileChooser::Answer given) { answer = std::move(given); });
    ASSERT_TRUE(waitUntil([&] { return portal.lateAnswer.has_value(); }));
    // Gives the reply time to reach the chooser, so that the portal leaves after its call has
    // returned and not in the middle of it.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 100);

    QDBusConnection successor = bus.connect(QStringLiteral("successor"));
    // Gives up only the name. The connection stays on the bus, which lets the former portal still
    // send its Response below.
    ASSERT_TRUE(portalBus->unregisterService(QStringLiteral("org.freedesktop.portal.Desktop")));
    ASSERT_TRUE(successor.registerService(QStringLiteral("org.freedesktop.portal.Desktop")));
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(answer->kind, Kind::unavailable);
    // The new owner of the name and the former portal both send the old Response now. The callback
    // would overwrite answer, so a kind that is still unavailable shows that neither was taken.
    successor.send(*portal.lateAnswer);
    portal.closeLateDialog(*portalBus);
    QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
    EXPECT_EQ(answer->kind, Kind::unavailable);
}

}  // namespace
}  // namespace glimmet
