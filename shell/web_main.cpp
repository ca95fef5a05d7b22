// quorvane98 in a web page. The page's address carries the options; the web
// backend reads them when the platform starts.
#include "platform/options.h"
#include "shell/shell.h"

int main() {
  return shell::RunWithOptions(platform::PlatformOptions{});
}
