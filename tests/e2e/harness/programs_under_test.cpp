/*
 * Takes each program's path from an environment variable, or from a path compiled in as a macro
 * when the variable is unset or empty.
 */
#include "harness/programs_under_test.h"

#include <cstdlib>

namespace halvik::e2e {

namespace {

std::string named_or(const char* variable, const char* built_beside) {
    const char* other = std::getenv(variable);
    return other != nullptr && *other != '\0' ? other : built_beside;
}

}  // namespace

std::string test_app_path() {
    return named_or("HALVIK_TEST_APP", HALVIK_TEST_APP);
}

std::string pack_program_path() {
    return named_or("HALVIK_TEST_PACK", HALVIK_PACK);
}

}  // namespace halvik::e2e
