#include "util/desktop/bus_name.h"

#include <gtest/gtest.h>

namespace halvik {
namespace {

TEST(BusName, DigitsAndHyphensBecomeValid) {
    EXPECT_EQ(bus_name_for("com.vorn.7248fa"), "com.vorn._7248fa");
    EXPECT_EQ(bus_name_for("org.example.my-app"), "org.example.my_app");
    EXPECT_EQ(bus_name_for("org.example.App2"), "org.example.App2");
    EXPECT_EQ(bus_name_for("1.2"), "_1._2");
}

// The build names the desktop file by the same rule, so the name the application goes by on the
// bus (and in its notifications) finds the installed desktop file.
TEST(BusName, IsTheDesktopFileIdOfTheBuild) {
    EXPECT_EQ(bus_name_for(HALVIK_BUNDLE_IDENTIFIER), HALVIK_DESKTOP_ID);
}

}  // namespace
}  // namespace halvik
