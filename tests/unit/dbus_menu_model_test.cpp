/*
 * Checks what the tray menu model answers when a desktop panel asks for its layout or properties
 * or reports an event. The tests share one menu of three items, which the model numbers 1 to 3 in
 * list order below a root with id 0. Expected nodes are built by small helpers and compared whole,
 * so an extra property or child fails a test as surely as a missing one. Clicks lead back from
 * these numbers to the configured items.
 */
#include "shell/dbus_menu_model.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace halvik::shell::dbus_menu {
namespace {

using Names = std::vector<std::string>;

// Each pair is the configured id and the label. The number a panel uses comes from the position,
// so "quit", third in the list, is 3.
Model tray_menu() {
    return Model({{"show_app", "Show"}, {"hide_app", "Hide"}, {"quit", "Quit"}});
}

Node entry(std::int32_t id, const std::string& label) {
    return Node{id, {{"label", label}}, {}};
}

// What remains of an item when none of its properties were asked for: the node is still answered,
// with its id.
Node bare(std::int32_t id) {
    return Node{id, {}, {}};
}

const Node kRootAlone{kRootId, {{"children-display", std::string("submenu")}}, {}};

// What GetLayout answers, by the entry asked for, the depth and the property names.
TEST(DbusMenuModel, LayoutByParentDepthAndNames) {
    const Node whole{kRootAlone.id,
                     kRootAlone.properties,
                     {entry(1, "Show"), entry(2, "Hide"), entry(3, "Quit")}};
    // The name filter applies to the root as well, which loses `children-display` but keeps its
    // children.
    const Node labels_only{kRootId, {}, {entry(1, "Show"), entry(2, "Hide"), entry(3, "Quit")}};
    // An empty `names` asks for every property. An unknown parent gives nullopt, which differs
    // from a known node with nothing to show.
    const struct {
        const char* what;
        std::int32_t parent;
        std::int32_t depth;
        Names names;
        std::optional<Node> expected;
    } cases[] = {
        {"the whole menu, as panels ask", kRootId, -1, {}, whole},
        {"any negative depth is the whole menu", kRootId, -7, {}, whole},
        {"one level below the root", kRootId, 1, {}, whole},
        {"the root alone", kRootId, 0, {}, kRootAlone},
        {"only the labels", kRootId, -1, {"label"}, labels_only},
        {"names nobody carries",
         kRootId,
         -1,
         {"icon-name"},
         Node{kRootId, {}, {bare(1), bare(2), bare(3)}}},
        {"one entry", 2, -1, {}, entry(2, "Hide")},
        {"an entry has no children at any depth", 3, 5, {}, entry(3, "Quit")},
        {"past the last entry", 4, -1, {}, std::nullopt},
        {"a negative id", -1, -1, {}, std::nullopt},
    };
    const Model model = tray_menu();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(model.layout(c.parent, c.depth, c.names), c.expected);
    }
}

TEST(DbusMenuModel, GroupPropertiesKeepTheAskedOrderAndSkipUnknownIds) {
    const Model model = tray_menu();
    // Id 9 does not exist and is dropped without an error, and 3 stays ahead of 1 as asked.
    EXPECT_EQ(model.properties({3, 9, 1}, {}),
              (std::vector<Node>{entry(3, "Quit"), entry(1, "Show")}));
    EXPECT_EQ(model.properties({0}, {"label"}), (std::vector<Node>{bare(kRootId)}));
    EXPECT_TRUE(model.properties({}, {}).empty());
}

TEST(DbusMenuModel, SingleProperty) {
    const Model model = tray_menu();
    EXPECT_EQ(model.property(1, "label"), Value(std::string("Show")));
    EXPECT_EQ(model.property(0, "children-display"), Value(std::string("submenu")));
    EXPECT_EQ(model.property(1, "enabled"), std::nullopt);  // a default is not carried
    EXPECT_EQ(model.property(0, "label"), std::nullopt);
    EXPECT_EQ(model.property(4, "label"), std::nullopt);
}

// Only a click on an item chooses it; what panels send around a click chooses nothing.
TEST(DbusMenuModel, ClickedChoosesTheConfiguredItem) {
    // Event names are matched by case, so "Clicked" chooses nothing, and neither does a click on
    // the root.
    const struct {
        std::int32_t id;
        const char* event;
        const char* expected;  // the item id, or null
    } cases[] = {
        {1, "clicked", "show_app"}, {2, "clicked", "hide_app"}, {3, "clicked", "quit"},
        {1, "hovered", nullptr},    {0, "opened", nullptr},     {0, "clicked", nullptr},
        {0, "closed", nullptr},     {4, "clicked", nullptr},    {-1, "clicked", nullptr},
        {3, "Clicked", nullptr},
    };
    const Model model = tray_menu();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + " " + c.event);
        const TrayMenuItem* item = model.clicked(c.id, c.event);
        if (c.expected == nullptr) {
            EXPECT_EQ(item, nullptr);
        } else {
            // ASSERT ends the test here on null, before the pointer is used on the next line.
            ASSERT_NE(item, nullptr);
            EXPECT_EQ(item->id, c.expected);
        }
    }
}

TEST(DbusMenuModel, ContainsTheRootAndEachItem) {
    const Model model = tray_menu();
    for (const std::int32_t id : {0, 1, 2, 3}) EXPECT_TRUE(model.contains(id)) << id;
    for (const std::int32_t id : {-1, 4, 100}) EXPECT_FALSE(model.contains(id)) << id;
    // With no items the root still exists and still calls itself a submenu.
    const Model empty(std::vector<TrayMenuItem>{});
    EXPECT_TRUE(empty.contains(kRootId));
    EXPECT_EQ(empty.layout(kRootId, -1, {}), kRootAlone);
}

// In D-Bus menus a single underscore marks an access key and a double one shows as one, so each is
// doubled: two become four.
TEST(DbusMenuModel, LabelsShowUnderscoresLiterally) {
    EXPECT_EQ(label_for("Show"), "Show");
    EXPECT_EQ(label_for("Save_as"), "Save__as");
    EXPECT_EQ(label_for("__"), "____");
    EXPECT_EQ(label_for(""), "");
    // The model doubles underscores itself, so callers pass plain labels.
    const Model model(std::vector<TrayMenuItem>{{"x", "Open_file"}});
    EXPECT_EQ(model.property(1, "label"), Value(std::string("Open__file")));
}

}  // namespace
}  // namespace halvik::shell::dbus_menu
