/*
 * Turns accelerator texts into GTK names through parse_accelerator and then gtk_accelerator_name,
 * and checks that unreadable texts come back as failed results instead.
 */
#include "util/desktop/accelerator.h"

#include <gtest/gtest.h>

namespace halvik {
namespace {

TEST(Accelerator, TranslatesToGtkNames) {
    struct Case {
        const char* text;
        const char* gtk_name;
    };
    // Output order does not follow typing order: CmdOrControl+Shift+A comes out with Shift before
    // Control and the letter in lower case, the same as the all-lower-case spelling.
    const Case cases[] = {
        {"CmdOrControl+Shift+A", "<Shift><Control>a"},
        {"cmdorcontrol+shift+a", "<Shift><Control>a"},
        {"CommandOrControl+Shift+a", "<Shift><Control>a"},
        {"CmdOrCtrl+Alt+Space", "<Control><Alt>space"},
        {"Ctrl+F5", "<Control>F5"},
        {"Option+Up", "<Alt>Up"},
        {"Super+PageDown", "<Super>Page_Down"},
        {"Command+1", "<Super>1"},
        {"Shift + F12", "<Shift>F12"},
        {"Control+=", "<Control>equal"},
        {"Alt+Num7", "<Alt>KP_7"},
        {"F24", "F24"},
    };
    for (const auto& c : cases) {
        const auto parsed = parse_accelerator(c.text);
        ASSERT_TRUE(parsed.ok()) << c.text << ": " << parsed.error();
        EXPECT_EQ(gtk_accelerator_name(*parsed), c.gtk_name) << c.text;
    }
}

TEST(Accelerator, RefusesWhatItCannotRead) {
    // F0 and F25 lie just outside the function keys, whose upper end F24 is accepted above. A text
    // of modifiers alone names no key.
    for (const char* text : {"", "Shift", "Ctrl+Shift", "Ctrl+A+B", "Ctrl++", "Ctrl+Hyper+A",
                             "Ctrl+F0", "Ctrl+F25", "Ctrl+AB", "+A"}) {
        const auto parsed = parse_accelerator(text);
        EXPECT_FALSE(parsed.ok()) << text;
    }
    EXPECT_NE(parse_accelerator("Ctrl+Hyper+A").error().find("Hyper"), std::string::npos);
}

}  // namespace
}  // namespace halvik
