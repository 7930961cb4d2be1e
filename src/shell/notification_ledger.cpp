#include "shell/notification_ledger.h"

#include <algorithm>

namespace halvik::shell {

namespace {

// Keeps `map` within the bound by forgetting its first keys: serials and ids grow with time, so
// the first are the oldest.
template <class Map>
void trim(Map& map) {
    while (map.size() > NotificationLedger::kRemembered) map.erase(map.begin());
}

}  // namespace

void NotificationLedger::notify_sent(std::uint32_t serial, std::uint32_t replaces_id) {
    pending_notify_[serial] = replaces_id;
    trim(pending_notify_);
    if (replaces_id == 0) return;
    // We closed `replaces_id` and now show its successor in its place before the server said it
    // is closed: the server's word about the old one will come, and whoever reads it would take
    // it for the successor, which the sender knows by the old id until the server answers.
    const auto closing = closing_.find(replaces_id);
    const auto shown = shown_.find(replaces_id);
    if (closing == closing_.end() || shown == shown_.end()) return;
    OwedClose& owed = owed_[replaces_id];
    owed.sender = shown->second.sender;
    owed.count += closing->second;
    closing_.erase(closing);
    trim(owed_);
}

void NotificationLedger::close_sent(std::uint32_t serial, std::uint32_t id) {
    pending_close_[serial] = id;
    trim(pending_close_);
    ++closing_[id];
    trim(closing_);
}

void NotificationLedger::reply_received(std::uint32_t reply_serial, std::string_view sender,
                                        std::optional<std::uint32_t> id) {
    if (const auto notify = pending_notify_.find(reply_serial); notify != pending_notify_.end()) {
        const std::uint32_t replaced = notify->second;
        pending_notify_.erase(notify);
        if (!id) return;
        // A server shows a successor under a new id when the old one was gone already.
        if (replaced != 0 && replaced != *id) shown_.erase(replaced);
        remember(*id, sender);
        return;
    }
    pending_close_.erase(reply_serial);
}

void NotificationLedger::error_received(std::uint32_t reply_serial) {
    pending_notify_.erase(reply_serial);
    const auto close = pending_close_.find(reply_serial);
    if (close == pending_close_.end()) return;
    const std::uint32_t id = close->second;
    pending_close_.erase(close);
    // The server had no such notification: it will not report closing it.
    if (auto closing = closing_.find(id); closing != closing_.end()) {
        if (--closing->second <= 0) closing_.erase(closing);
    } else if (auto owed = owed_.find(id); owed != owed_.end()) {
        if (--owed->second.count <= 0) owed_.erase(owed);
    }
}

NotificationLedger::Verdict NotificationLedger::action_invoked(std::string_view sender,
                                                               std::uint32_t id,
                                                               std::string_view action) {
    // "default" is the action of a click on the notification's body.
    return action == "default" && is_ours(sender, id) ? Verdict::Clicked : Verdict::Pass;
}

NotificationLedger::Verdict NotificationLedger::notification_closed(std::string_view sender,
                                                                    std::uint32_t id) {
    if (auto owed = owed_.find(id); owed != owed_.end() && owed->second.sender == sender) {
        if (--owed->second.count <= 0) owed_.erase(owed);
        return Verdict::Drop;
    }
    if (!is_ours(sender, id)) return Verdict::Pass;
    closing_.erase(id);
    shown_.erase(id);
    return Verdict::Pass;
}

bool NotificationLedger::is_ours(std::string_view sender, std::uint32_t id) const {
    const auto shown = shown_.find(id);
    return shown != shown_.end() && shown->second.sender == sender;
}

void NotificationLedger::remember(std::uint32_t id, std::string_view sender) {
    shown_[id] = Shown{std::string(sender), next_order_++};
    if (shown_.size() <= kRemembered) return;
    // Ids are the server's to choose: the oldest is the one shown first, not the smallest.
    const auto oldest = std::min_element(
        shown_.begin(), shown_.end(),
        [](const auto& a, const auto& b) { return a.second.order < b.second.order; });
    shown_.erase(oldest);
}

}  // namespace halvik::shell
