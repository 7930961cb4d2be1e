// The programs these tests drive: the ones built beside them, unless the environment names
// another build of them. scripts/sanitize.sh points HALVIK_TEST_APP at the sanitizer build;
// scripts/test.sh points HALVIK_TEST_APP and HALVIK_TEST_PACK at the second backend's build,
// so one test program checks both backends.
#pragma once

#include <string>

namespace halvik::e2e {

// The application (HALVIK_TEST_APP).
std::string test_app_path();

// The packer (HALVIK_TEST_PACK); it packs the application installed beside it.
std::string pack_program_path();

}  // namespace halvik::e2e
