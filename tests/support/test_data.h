// The shared test material (test modules and the inputs of earlier findings)
// is not part of the project: it lies beside the checkout, where the CMake
// cache variable QUORVANE_TESTDATA_DIR says (by default ../shared/testdata).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace testsupport {

// QUORVANE_TESTDATA_DIR / `relative`.
std::filesystem::path TestDataPath(const std::string& relative);

// True under CI (the environment variable CI is "true"), where missing test
// material is a failure rather than a reason to skip.
bool RunningUnderCi();

}  // namespace testsupport

// Ends the test for want of something outside the project (a tool, say): a
// failure under CI, where scripts/install-deps has installed it, a skip with
// the reason elsewhere.
#define SKIP_UNLESS_CI(why)                               \
  do {                                                    \
    if (::testsupport::RunningUnderCi()) FAIL() << (why); \
    GTEST_SKIP() << (why);                                \
  } while (0)

// Ends the test when `path` (a TestDataPath) is missing: a failure under CI, a
// skip with a loud message elsewhere.
#define REQUIRE_TEST_DATA(path)                                                           \
  do {                                                                                    \
    if (!std::filesystem::exists(path)) {                                                 \
      if (::testsupport::RunningUnderCi()) FAIL() << "test material missing: " << (path); \
      GTEST_SKIP() << "*** SKIPPED: test material missing: " << (path)                    \
                   << " (set QUORVANE_TESTDATA_DIR) ***";                                 \
    }                                                                                     \
  } while (0)
