/*
 * Builds paths below a test data directory fixed at compile time and reads CI from the
 * environment.
 */
#include "test_data.h"

#include <cstdlib>
#include <cstring>

namespace testsupport {

std::filesystem::path TestDataPath(const std::string& relative) {
  return std::filesystem::path(QUORVANE_TESTDATA_DIR) / relative;
}

bool RunningUnderCi() {
  const char* ci = std::getenv("CI");
  return ci && std::strcmp(ci, "true") == 0;
}

}  // namespace testsupport
