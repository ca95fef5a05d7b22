// quorvane98 in a web page. The page's address carries the options, read
// as the command line's are (shell/read_options.h).
#include <cstdio>
#include <string>
#include <vector>

#include "platform/options.h"
#include "platform/web/address.h"
#include "shell/read_options.h"
#include "shell/shell.h"

int main() {
  std::vector<shell::GivenOption> given;
  for (const platform::AddressParameter& parameter : platform::PageAddressParameters())
    given.push_back({parameter.name, parameter.value});
  platform::PlatformOptions options;
  // The address names no folders: nothing is checked as a directory.
  const std::string error =
      shell::ReadOptions(given, shell::OptionSource::kPageAddress, options, nullptr);
  if (!error.empty()) {
    std::fprintf(stderr, "quorvane98: %s\n", error.c_str());
    platform::RefuseOnPage(error);
    return 2;
  }
  return shell::RunWithOptions(options);
}
