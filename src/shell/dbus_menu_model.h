// The tray menu as a desktop panel reads it over com.canonical.dbusmenu: a root entry (id 0)
// whose children are the configured items (ids 1, 2, … in their order). Plain data in, plain
// data out, so the backend only turns the answers into D-Bus values.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "shell/types.h"

namespace halvik::shell::dbus_menu {

// The properties this menu uses are strings and booleans.
using Value = std::variant<std::string, bool>;
// In a fixed order; an entry carries only properties that differ from the protocol's defaults.
using Properties = std::vector<std::pair<std::string, Value>>;

struct Node {
    std::int32_t id = 0;
    Properties properties;
    std::vector<Node> children;
    bool operator==(const Node&) const = default;
};

inline constexpr std::int32_t kRootId = 0;
// The menu never changes while the program runs, so its layout keeps one revision.
inline constexpr std::uint32_t kRevision = 1;

class Model {
  public:
    explicit Model(std::vector<TrayMenuItem> items);

    bool contains(std::int32_t id) const;

    // GetLayout: the entry `parent_id` with `depth` levels of children below it (-1: all, 0:
    // none), each carrying only the properties named in `names` (empty: all). Nothing when no
    // entry has that id.
    std::optional<Node> layout(std::int32_t parent_id, std::int32_t depth,
                               const std::vector<std::string>& names) const;
    // GetGroupProperties: the named properties (empty: all) of each listed entry that exists, in
    // the order asked, without children.
    std::vector<Node> properties(const std::vector<std::int32_t>& ids,
                                 const std::vector<std::string>& names) const;
    // GetProperty: nothing for an unknown entry or a property the entry does not carry.
    std::optional<Value> property(std::int32_t id, std::string_view name) const;

    // The configured item an event chooses: "clicked" on one of the items. Null for every other
    // event (hovered, opened, closed…) and for the root.
    const TrayMenuItem* clicked(std::int32_t id, std::string_view event_id) const;

  private:
    Node node(std::int32_t id, std::int32_t depth, const std::vector<std::string>& names) const;
    Properties all_properties(std::int32_t id) const;

    std::vector<TrayMenuItem> items_;
};

// A title as a dbusmenu label: an underscore there marks the access key, so a literal one is
// doubled.
std::string label_for(std::string_view title);

}  // namespace halvik::shell::dbus_menu
