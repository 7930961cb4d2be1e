#include "shell/notification_ledger.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace halvik::shell {
namespace {

using Verdict = NotificationLedger::Verdict;

// One message on the bus, as the backend hands it to the ledger.
struct Message {
    enum Kind { Notify, Close, Reply, Error, Action, Closed } kind;
    std::uint32_t serial_or_id;   // serial of a call or reply; id of a signal
    std::uint32_t argument = 0;   // replaces_id, closed id, returned id
    std::string sender = ":1.7";  // the server's unique name, for replies and signals
    std::string action = "default";
    bool returns_id = true;  // a reply that carries an id (Notify's) or none (Close's)
};

Message notify(std::uint32_t serial, std::uint32_t replaces = 0) {
    return {Message::Notify, serial, replaces};
}
Message close(std::uint32_t serial, std::uint32_t id) {
    return {Message::Close, serial, id};
}
Message returned(std::uint32_t serial, std::uint32_t id) {
    return {Message::Reply, serial, id};
}
Message close_returned(std::uint32_t serial) {
    Message message{Message::Reply, serial};
    message.returns_id = false;
    return message;
}
Message failed(std::uint32_t serial) {
    return {Message::Error, serial};
}
Message clicked(std::uint32_t id, std::string sender = ":1.7") {
    return {Message::Action, id, 0, std::move(sender)};
}
Message action(std::uint32_t id, std::string name) {
    return {Message::Action, id, 0, ":1.7", std::move(name)};
}
Message closed(std::uint32_t id, std::string sender = ":1.7") {
    return {Message::Closed, id, 0, std::move(sender)};
}

// The verdicts on the signals among `messages`, in order.
std::vector<Verdict> play(NotificationLedger& ledger, const std::vector<Message>& messages) {
    std::vector<Verdict> verdicts;
    for (const auto& m : messages) {
        switch (m.kind) {
            case Message::Notify:
                ledger.notify_sent(m.serial_or_id, m.argument);
                break;
            case Message::Close:
                ledger.close_sent(m.serial_or_id, m.argument);
                break;
            case Message::Reply:
                ledger.reply_received(m.serial_or_id, m.sender,
                                      m.returns_id ? std::optional(m.argument) : std::nullopt);
                break;
            case Message::Error:
                ledger.error_received(m.serial_or_id);
                break;
            case Message::Action:
                verdicts.push_back(ledger.action_invoked(m.sender, m.serial_or_id, m.action));
                break;
            case Message::Closed:
                verdicts.push_back(ledger.notification_closed(m.sender, m.serial_or_id));
                break;
        }
    }
    return verdicts;
}

constexpr auto P = Verdict::Pass;
constexpr auto C = Verdict::Clicked;
constexpr auto D = Verdict::Drop;

TEST(NotificationLedger, VerdictsOnTheServersSignals) {
    const struct {
        const char* what;
        std::vector<Message> messages;
        std::vector<Verdict> expected;
    } cases[] = {
        {"a click on ours, then its closing, as servers send them",
         {notify(5), returned(5, 41), clicked(41), closed(41)},
         {C, P}},
        {"a click after the closing reaches nobody of ours",
         {notify(5), returned(5, 41), closed(41), clicked(41)},
         {P, P}},
        {"another client's notification", {notify(5), returned(5, 41), clicked(42)}, {P}},
        {"another client's id, before our call was answered",
         {notify(5), clicked(41), returned(5, 41)},
         {P}},
        {"a signal with our id from another connection",
         {notify(5), returned(5, 41), clicked(41, ":1.99"), closed(41, ":1.99"), clicked(41)},
         {P, P, C}},
        {"an action other than the body's click",
         {notify(5), returned(5, 41), action(41, "reply"), action(41, "default")},
         {P, C}},
        {"a failed call shows nothing", {notify(5), failed(5), clicked(0)}, {P}},
        {"two of ours, each clicked",
         {notify(5), notify(6), returned(6, 42), returned(5, 41), clicked(42), clicked(41)},
         {C, C}},
        // A notification with the tag of one still shown: sent in its place, the server keeps
        // the id, nothing is closed.
        {"replaced in place",
         {notify(5), returned(5, 41), notify(7, 41), returned(7, 41), clicked(41), closed(41)},
         {C, P}},
        // The earlier one closed first: the server's word about it comes while the successor
        // still goes by the old id, and must not reach anyone.
        {"closed, then replaced under a new id",
         {notify(5), returned(5, 41), close(6, 41), notify(7, 41), close_returned(6), closed(41),
          returned(7, 42), clicked(42), closed(42)},
         {D, C, P}},
        {"closed, then replaced; the server's word comes after its answer",
         {notify(5), returned(5, 41), close(6, 41), notify(7, 41), close_returned(6),
          returned(7, 42), closed(41), clicked(42)},
         {D, C}},
        {"closed, then replaced under the same id",
         {notify(5), returned(5, 41), close(6, 41), notify(7, 41), closed(41), returned(7, 41),
          clicked(41), closed(41)},
         {D, C, P}},
        {"only one closing is owed: the successor's own closing passes",
         {notify(5), returned(5, 41), close(6, 41), notify(7, 41), closed(41), returned(7, 41),
          closed(41), clicked(41)},
         {D, P, P}},
        {"the server had it closed already: nothing is owed",
         {notify(5), returned(5, 41), close(6, 41), notify(7, 41), failed(6), returned(7, 41),
          closed(41)},
         {P}},
        {"the closing came before the successor was sent",
         {notify(5), returned(5, 41), close(6, 41), closed(41), notify(7, 41), returned(7, 42),
          closed(41), clicked(42)},
         {P, P, C}},
        {"a stale closing from another connection is not ours to drop",
         {notify(5), returned(5, 41), close(6, 41), notify(7, 41), closed(41, ":1.99"), closed(41)},
         {P, D}},
        {"closed without a successor passes",
         {notify(5), returned(5, 41), close(6, 41), close_returned(6), closed(41)},
         {P}},
    };
    for (const auto& c : cases) {
        NotificationLedger ledger;
        EXPECT_EQ(play(ledger, c.messages), c.expected) << c.what;
    }
}

TEST(NotificationLedger, ForgetsTheOldestBeyondItsBound) {
    NotificationLedger ledger;
    const auto count = static_cast<std::uint32_t>(NotificationLedger::kRemembered);
    // Ids the server chose in falling order: the oldest is the largest.
    for (std::uint32_t i = 0; i <= count; ++i) {
        ledger.notify_sent(i + 1, 0);
        ledger.reply_received(i + 1, ":1.7", 10000 - i);
    }
    EXPECT_FALSE(ledger.is_ours(":1.7", 10000));
    EXPECT_TRUE(ledger.is_ours(":1.7", 9999));
    EXPECT_TRUE(ledger.is_ours(":1.7", 10000 - count));
    // Calls never answered are forgotten as well; a late answer to one is no id of ours.
    NotificationLedger unanswered;
    for (std::uint32_t serial = 1; serial <= count + 1; ++serial) unanswered.notify_sent(serial, 0);
    unanswered.reply_received(1, ":1.7", 5);
    unanswered.reply_received(2, ":1.7", 6);
    EXPECT_FALSE(unanswered.is_ours(":1.7", 5));
    EXPECT_TRUE(unanswered.is_ours(":1.7", 6));
}

}  // namespace
}  // namespace halvik::shell
