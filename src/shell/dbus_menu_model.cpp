/*
 * Answers a panel's questions about a two-level menu from a list of items fixed at construction.
 * An id is the item's index plus one, so every public query checks it with contains() before it is
 * used as an index. What an entry carries is decided in all_properties() alone; node() filters
 * that and adds children, and the other queries build on these two.
 */
#include "shell/dbus_menu_model.h"

#include <algorithm>

namespace halvik::shell::dbus_menu {

Model::Model(std::vector<TrayMenuItem> items) : items_(std::move(items)) {}

bool Model::contains(std::int32_t id) const {
    // With three items, ids 0 to 3 pass and 4 does not. The lower bound is tested first, because a
    // negative id would become a huge number in the cast.
    return id >= kRootId && static_cast<std::size_t>(id) <= items_.size();
}

Properties Model::all_properties(std::int32_t id) const {
    // The root only says that its children form a menu; items are plain entries, so of their
    // properties only the label differs from the defaults.
    if (id == kRootId) return {{"children-display", std::string("submenu")}};
    return {{"label", label_for(items_[static_cast<std::size_t>(id) - 1].title)}};
}

Node Model::node(std::int32_t id, std::int32_t depth, const std::vector<std::string>& names) const {
    Node result{id, {}, {}};
    // The loop owns this fresh vector, so moving strings out of it does not touch the model.
    for (auto& [name, value] : all_properties(id)) {
        if (names.empty() || std::find(names.begin(), names.end(), name) != names.end())
            result.properties.emplace_back(std::move(name), std::move(value));
    }
    // Only the root has children, so the recursion stops after one step whatever the depth: from
    // -1 the items get -2, which changes nothing for them.
    if (id == kRootId && depth != 0) {
        for (std::size_t index = 0; index < items_.size(); ++index)
            result.children.push_back(node(static_cast<std::int32_t>(index + 1), depth - 1, names));
    }
    return result;
}

std::optional<Node> Model::layout(std::int32_t parent_id, std::int32_t depth,
                                  const std::vector<std::string>& names) const {
    if (!contains(parent_id)) return std::nullopt;
    // Any negative depth means the whole tree; the tree is two levels deep.
    return node(parent_id, depth < 0 ? -1 : depth, names);
}

std::vector<Node> Model::properties(const std::vector<std::int32_t>& ids,
                                    const std::vector<std::string>& names) const {
    std::vector<Node> result;
    for (const std::int32_t id : ids) {
        // Unknown ids are skipped and repeated ones answered again, so results must be matched by
        // their id, not by position.
        if (contains(id)) result.push_back(node(id, 0, names));
    }
    return result;
}

std::optional<Value> Model::property(std::int32_t id, std::string_view name) const {
    if (!contains(id)) return std::nullopt;
    for (auto& [key, value] : all_properties(id)) {
        if (key == name) return std::move(value);
    }
    return std::nullopt;
}

const TrayMenuItem* Model::clicked(std::int32_t id, std::string_view event_id) const {
    if (event_id != "clicked" || id == kRootId || !contains(id)) return nullptr;
    // Points into items_, so it is valid only as long as the model is.
    return &items_[static_cast<std::size_t>(id) - 1];
}

std::string label_for(std::string_view title) {
    std::string label;
    label.reserve(title.size());
    for (const char c : title) {
        // "Save_as" becomes "Save__as".
        if (c == '_') label += '_';
        label += c;
    }
    return label;
}

}  // namespace halvik::shell::dbus_menu
