// The base of every end-to-end test: a temporary account, a fixture server, and the runs of the
// application a test starts, stopped and cleaned up afterwards. On failure the applications'
// output is printed.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "harness/app_process.h"
#include "harness/documents.h"
#include "harness/fixture_server.h"
#include "harness/temp_home.h"
#include "harness/x_window.h"

namespace halvik::e2e {

class AppTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Another account, living as long as the test.
    TempHome& make_home(ConfigHome config_home);

    // Writes the documents into `home`'s scratch space and starts the application with them.
    AppProcess& start(const Documents& documents, AppLaunch launch = {});
    AppProcess& start(TempHome& home, const Documents& documents, AppLaunch launch = {});
    // The same with document texts exactly as given (for texts no JSON library would write).
    AppProcess& start_with_texts(TempHome& home, std::string_view app_text,
                                 std::string_view shell_text, AppLaunch launch = {});
    // A packed application, which carries its documents itself; `launch` for the rest (a wrapper
    // such as `env`, the environment).
    AppProcess& start_program(TempHome& home, const std::filesystem::path& program,
                              AppLaunch launch = {});

    // The application's visible window; on a timeout records a failure saying whether the
    // application is still running or how it ended, and returns nullopt.
    std::optional<WindowId> window_of(AppProcess& app);

    TempHome home_;
    FixtureServer server_;

  private:
    std::vector<std::unique_ptr<TempHome>> other_homes_;
    std::vector<std::unique_ptr<AppProcess>> apps_;  // declared last: stopped first
};

}  // namespace halvik::e2e
