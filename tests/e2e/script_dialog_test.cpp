// alert, confirm and prompt as a user meets them: a native dialog of the main window (titled with
// the product name, modal, transient for the window) that shows the page's message, answered with
// the keyboard; the answer is what the page's call returns.
#include <gtest/gtest.h>

#include <iostream>

#include <optional>
#include <ostream>
#include <string>

#include "harness/accessibility.h"
#include "harness/app_test.h"
#include "harness/app_windows.h"
#include "harness/backend_gaps.h"
#include "harness/fixtures.h"
#include "harness/pages.h"
#include "harness/poll.h"
#include "harness/x_input.h"

namespace halvik::e2e {
namespace {

using nlohmann::json;

struct DialogCase {
    const char* label;
    const char* call;     // the page's call as JSON: [function, argument...]
    const char* message;  // the message the call shows
    std::vector<std::string> buttons;
    std::optional<std::string> preset;  // what the entry holds when the dialog opens
    const char* typed;                  // typed before the key, or nullptr
    std::vector<std::string> keys;      // pressed after typing; the last one answers
    json answer;                        // {type, value} as the page sees the call's result
};

void PrintTo(const DialogCase& c, std::ostream* out) {
    *out << c.label;
}

const std::vector<std::string> kOk{"OK"};
const std::vector<std::string> kOkCancel{"Cancel", "OK"};

class ScriptDialogTest : public AppTest, public ::testing::WithParamInterface<DialogCase> {};

INSTANTIATE_TEST_SUITE_P(
    Answers, ScriptDialogTest,
    ::testing::Values(DialogCase{"alert_acknowledged",
                                 R"(["alert", "The drawing was saved."])",
                                 "The drawing was saved.",
                                 kOk,
                                 std::nullopt,
                                 nullptr,
                                 {"Return"},
                                 {{"type", "undefined"}, {"value", nullptr}}},
                      DialogCase{"confirm_accepted",
                                 R"(["confirm", "Delete the drawing?"])",
                                 "Delete the drawing?",
                                 kOkCancel,
                                 std::nullopt,
                                 nullptr,
                                 {"Return"},
                                 {{"type", "boolean"}, {"value", true}}},
                      DialogCase{"confirm_refused",
                                 R"(["confirm", "Delete the drawing?"])",
                                 "Delete the drawing?",
                                 kOkCancel,
                                 std::nullopt,
                                 nullptr,
                                 {"Escape"},
                                 {{"type", "boolean"}, {"value", false}}},
                      // What the user types replaces the preset text, which is
                      // selected when the entry takes the focus.
                      DialogCase{"prompt_typed",
                                 R"(["prompt", "Name of the drawing?", "Untitled"])",
                                 "Name of the drawing?",
                                 kOkCancel,
                                 "Untitled",
                                 "Floor plan v2",
                                 {"Return"},
                                 {{"type", "string"}, {"value", "Floor plan v2"}}},
                      DialogCase{"prompt_preset_kept",
                                 R"(["prompt", "Name of the drawing?", "Untitled"])",
                                 "Name of the drawing?",
                                 kOkCancel,
                                 "Untitled",
                                 nullptr,
                                 {"Return"},
                                 {{"type", "string"}, {"value", "Untitled"}}},
                      DialogCase{"prompt_without_preset",
                                 R"(["prompt", "Name of the drawing?"])",
                                 "Name of the drawing?",
                                 kOkCancel,
                                 "",
                                 "Sketch",
                                 {"Return"},
                                 {{"type", "string"}, {"value", "Sketch"}}},
                      DialogCase{"prompt_emptied",
                                 R"(["prompt", "Name of the drawing?", "Untitled"])",
                                 "Name of the drawing?",
                                 kOkCancel,
                                 "Untitled",
                                 nullptr,
                                 {"BackSpace", "Return"},
                                 {{"type", "string"}, {"value", ""}}},
                      // Cancel answers null, whatever was typed.
                      DialogCase{"prompt_cancelled",
                                 R"(["prompt", "Name of the drawing?", "Untitled"])",
                                 "Name of the drawing?",
                                 kOkCancel,
                                 "Untitled",
                                 "Floor plan",
                                 {"Escape"},
                                 {{"type", "object"}, {"value", nullptr}}}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_P(ScriptDialogTest, NativeDialogOfTheWindowAnswersThePage) {
    const DialogCase& dialog_case = GetParam();
    server_.serve("/",
                  html_page("", fixture_script("script_dialog.js", json::parse(dialog_case.call))));
    AppProcess& app = start(documents_for(server_.url("/")));
    const auto window = window_of(app);
    ASSERT_TRUE(window);

    const auto dialog = wait_for_new_dialog(app.pid(), {*window}, kStartupTimeout);
    ASSERT_TRUE(dialog) << "no dialog appeared; the application's windows: "
                        << to_string(top_levels_of(app.pid()));
    EXPECT_EQ(dialog->title, "Halvik") << to_string(*dialog);
    EXPECT_EQ(dialog->transient_for, *window) << to_string(*dialog);
    EXPECT_TRUE(dialog->modal) << to_string(*dialog);

    // What it shows, read as a screen reader reads it, where the backend's dialogs can be
    // (backend_gaps.h); the answers below hold everywhere.
    if (const auto unreadable = backend_gap(BackendGap::AccessibleDialogs)) {
        std::cout << "not read through accessibility: " << *unreadable << "\n";
    } else {
        const auto shown = wait_for_accessible_dialogs(app.pid(), kSettleTimeout);
        ASSERT_EQ(shown.size(), 1u) << "dialogs read through accessibility";
        EXPECT_NE(std::find(shown[0].texts.begin(), shown[0].texts.end(), dialog_case.message),
                  shown[0].texts.end())
            << "the dialog does not show the page's message";
        EXPECT_EQ(shown[0].buttons, dialog_case.buttons);
        if (dialog_case.preset) {
            EXPECT_EQ(shown[0].entries, std::vector<std::string>{*dialog_case.preset});
        } else {
            EXPECT_TRUE(shown[0].entries.empty());
        }
    }
    EXPECT_FALSE(server_.wait_for_report("answer", 0s)) << "the page went on before the answer";

    // The keys go wherever the focus is, as a user's do.
    ASSERT_TRUE(activate(dialog->id));
    if (dialog_case.typed) {
        ASSERT_TRUE(type_text(dialog_case.typed).ok());
    }
    for (const auto& key : dialog_case.keys) ASSERT_TRUE(press_keys(key).ok());

    EXPECT_TRUE(wait_until_closed(dialog->id, kSettleTimeout)) << "the dialog stayed open";
    const auto answer = server_.wait_for_report("answer", kSettleTimeout);
    ASSERT_TRUE(answer) << "the page's call never returned";
    EXPECT_EQ(answer->value("type", ""), dialog_case.answer["type"]) << answer->dump();
    EXPECT_EQ(answer->value("value", json()), dialog_case.answer["value"]) << answer->dump();
    EXPECT_TRUE(
        poll_until(kSettleTimeout, [&] { return working_windows_of(app.pid()).size() == 1; }))
        << "only the main window is left: " << to_string(top_levels_of(app.pid()));
}

}  // namespace
}  // namespace halvik::e2e
