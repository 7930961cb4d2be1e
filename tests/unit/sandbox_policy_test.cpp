#include "shell/sandbox_policy.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "scratch_dir.h"

namespace halvik::shell {
namespace {

using test_support::ScratchDir;

TEST(SandboxDemand, OnlyRequiredOrNothingIsUnderstood) {
    struct Case {
        const char* value;
        std::optional<SandboxDemand> demand;  // nullopt: refused
    };
    const Case cases[] = {
        {nullptr, SandboxDemand::WhereAvailable},
        {"", SandboxDemand::WhereAvailable},
        {"required", SandboxDemand::Required},
        // a near miss runs nothing unsandboxed by accident
        {"Required", std::nullopt},
        {"required ", std::nullopt},
        {"1", std::nullopt},
        {"yes", std::nullopt},
        {"off", std::nullopt},
        {"0", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value != nullptr ? c.value : "(unset)");
        const auto demand = sandbox_demand(c.value);
        ASSERT_EQ(demand.ok(), c.demand.has_value()) << (demand ? "" : demand.error());
        if (demand) {
            EXPECT_EQ(*demand, *c.demand);
        } else {
            EXPECT_NE(demand.error().find("HALVIK_SANDBOX"), std::string::npos) << demand.error();
            EXPECT_NE(demand.error().find(std::string("\"") + c.value + "\""), std::string::npos)
                << demand.error();
        }
    }
}

TEST(SandboxSwitchedOff, WebKitsOwnSwitchIsAnyValueButZero) {
    EXPECT_FALSE(sandbox_switched_off(nullptr));
    EXPECT_FALSE(sandbox_switched_off(""));
    EXPECT_FALSE(sandbox_switched_off("0"));
    for (const char* value : {"1", "yes", "00", "true"}) {
        const auto cause = sandbox_switched_off(value);
        ASSERT_TRUE(cause) << value;
        EXPECT_NE(cause->find("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS"), std::string::npos);
    }
}

TEST(SandboxVerdict, RunsWithoutOnlyWhereAllowedAndSaysWhy) {
    const std::string cause = "bwrap: No permissions to create a new namespace";
    struct Case {
        SandboxDemand demand;
        SandboxUnavailable unavailable;
        bool starts;
        bool enabled;
        bool notice;
    };
    const Case cases[] = {
        {SandboxDemand::WhereAvailable, std::nullopt, true, true, false},
        {SandboxDemand::Required, std::nullopt, true, true, false},
        {SandboxDemand::WhereAvailable, cause, true, false, true},
        {SandboxDemand::Required, cause, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.demand == SandboxDemand::Required ? "required" : "preferred") +
                     (c.unavailable ? ", unavailable" : ", available"));
        const auto verdict = sandbox_verdict(c.demand, c.unavailable);
        ASSERT_EQ(verdict.ok(), c.starts);
        if (!verdict) {
            EXPECT_EQ(
                verdict.error(),
                "HALVIK_SANDBOX=required, but the web process sandbox cannot start: " + cause);
            continue;
        }
        EXPECT_EQ(verdict->enabled, c.enabled);
        if (c.notice) {
            EXPECT_EQ(verdict->notice,
                      "The web process sandbox cannot start, pages run without it: " + cause);
        } else {
            EXPECT_EQ(verdict->notice, "");
        }
    }
}

TEST(LauncherFailure, IsWhatTheLauncherSaidOnOneLineElseItsStatus) {
    struct Case {
        const char* said;
        int status;
        const char* cause;
    };
    const Case cases[] = {
        {"bwrap: Creating new namespace failed: Operation not permitted\n", 1,
         "bwrap: Creating new namespace failed: Operation not permitted"},
        {"bwrap: one\n\n  two\r\n", 1, "bwrap: one two"},
        {"", 1, "/usr/bin/bwrap exited with status 1"},
        {" \n", 137, "/usr/bin/bwrap exited with status 137"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(launcher_failure("/usr/bin/bwrap", c.said, c.status), c.cause) << c.said;
    }
}

const SandboxFacts kFacts{"1b6f1c84-0c45-4d6c-9a2d-7d5d1f3f2a10",
                          "/usr/bin/bwrap 2049:393847 72080 1723600000.0", 1000, "- 96349 -"};

TEST(SandboxProbeKey, ChangesWithEveryFactAndIsOneLine) {
    const std::string key = sandbox_probe_key(kFacts);
    EXPECT_EQ(key.find('\n'), std::string::npos);
    const std::function<void(SandboxFacts&)> changes[] = {
        [](SandboxFacts& f) { f.boot_id = "2c7a2d95-1d56-4e7d-8b3e-8e6e2a4a3b21"; },
        [](SandboxFacts& f) { f.launcher = "/usr/bin/bwrap 2049:393847 72080 1760000000.0"; },
        [](SandboxFacts& f) { f.uid = 0; },
        [](SandboxFacts& f) { f.namespace_switches = "0 96349 -"; },
    };
    for (const auto& change : changes) {
        SandboxFacts other = kFacts;
        change(other);
        EXPECT_NE(sandbox_probe_key(other), key);
    }
    SandboxFacts broken = kFacts;
    broken.boot_id = "a\nb";
    EXPECT_EQ(sandbox_probe_key(broken).find('\n'), std::string::npos);
}

TEST(SandboxProbeKey, TheRunningSystemHasFacts) {
    const SandboxFacts facts = current_sandbox_facts("/bin/sh");
    EXPECT_FALSE(facts.boot_id.empty());
    EXPECT_NE(facts.boot_id, "-") << "no boot id read";
    EXPECT_NE(facts.launcher, "/bin/sh") << "the launcher's identity is missing";
    EXPECT_EQ(current_sandbox_facts("/no/such/launcher").launcher, "/no/such/launcher");
}

TEST(SandboxProbeCache, HitsOnlyTheKeyItRemembers) {
    ScratchDir dir;
    const std::string file = dir / "web-sandbox-probe";
    const std::string key = sandbox_probe_key(kFacts);
    EXPECT_FALSE(probe_succeeded_before(file, key)) << "a missing file";
    ASSERT_TRUE(remember_probe_success(file, key));
    EXPECT_TRUE(probe_succeeded_before(file, key));
    SandboxFacts rebooted = kFacts;
    rebooted.boot_id = "other";
    EXPECT_FALSE(probe_succeeded_before(file, sandbox_probe_key(rebooted)));

    for (const std::string& text : {std::string(), key, key + "\nmore\n", "x" + key + "\n"}) {
        dir.write("web-sandbox-probe", text);
        EXPECT_FALSE(probe_succeeded_before(file, key)) << text;
    }
    std::filesystem::remove(file);
    std::filesystem::create_directory(file);
    EXPECT_FALSE(probe_succeeded_before(file, key)) << "a directory";
}

}  // namespace
}  // namespace halvik::shell
