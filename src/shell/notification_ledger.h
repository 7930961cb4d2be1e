// What this process asked of the desktop's notification server and what the server told it, as
// seen on the process's session-bus connection: which notifications are ours (the ids the server
// returned to our own Notify calls, and which connection returned them), and what to do with each
// signal the server sends about them. Everything in the process that notifies shares that
// connection (WebKit's notifications for pages and service workers included), so the ledger sees
// their calls whoever makes them.
//
// Plain C++: the backend feeds it the messages and acts on its verdicts. Not thread-safe; the
// backend serialises the calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace halvik::shell {

class NotificationLedger {
  public:
    enum class Verdict {
        Pass,     // hand the message on unchanged
        Clicked,  // hand it on: the user clicked one of our notifications
        Drop,     // a stale message that would undo a newer notification: nobody may see it
    };

    // Our outgoing Notify call with message serial `serial`, replacing `replaces_id` (0: none).
    void notify_sent(std::uint32_t serial, std::uint32_t replaces_id);
    // Our outgoing CloseNotification(`id`) call with message serial `serial`.
    void close_sent(std::uint32_t serial, std::uint32_t id);
    // The answer to our call `reply_serial` from `sender` (a unique bus name), with the id a
    // Notify returns (nullopt for an answer without one).
    void reply_received(std::uint32_t reply_serial, std::string_view sender,
                        std::optional<std::uint32_t> id);
    // The error our call `reply_serial` got instead.
    void error_received(std::uint32_t reply_serial);

    // The server's signals, with the unique bus name that sent them.
    Verdict action_invoked(std::string_view sender, std::uint32_t id, std::string_view action);
    Verdict notification_closed(std::string_view sender, std::uint32_t id);

    // Whether `id` is a notification of ours that `sender` shows now.
    bool is_ours(std::string_view sender, std::uint32_t id) const;

    // At most this many notifications (and as many calls awaiting an answer) are remembered: a
    // server that never reports a closing or never answers cannot make the ledger grow without
    // end. The oldest are forgotten first.
    static constexpr std::size_t kRemembered = 256;

  private:
    struct Shown {
        std::string sender;
        std::uint64_t order = 0;
    };
    // A NotificationClosed the server still owes for a notification we closed ourselves, which a
    // newer notification of ours replaces.
    struct OwedClose {
        std::string sender;
        int count = 0;
    };

    void remember(std::uint32_t id, std::string_view sender);

    std::map<std::uint32_t, std::uint32_t> pending_notify_;  // serial -> replaces_id
    std::map<std::uint32_t, std::uint32_t> pending_close_;   // serial -> id
    std::map<std::uint32_t, Shown> shown_;                   // id -> who shows it
    std::map<std::uint32_t, int> closing_;                   // id -> our CloseNotification calls
    std::map<std::uint32_t, OwedClose> owed_;                // id -> stale closes to come
    std::uint64_t next_order_ = 0;
};

}  // namespace halvik::shell
