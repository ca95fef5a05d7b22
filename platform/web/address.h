// The page's address for the program's entry in the web build: its
// parameters, for the options module to read (shell/options.h), and the
// place where a refusal of them is shown.
#pragma once

#include <string>
#include <vector>

namespace platform {

struct AddressParameter {
  std::string name;
  std::string value;  // empty for a parameter without "="
};

// The parameters of the page's address (its query, decoded as the browser
// decodes it), in their order, repeats included.
std::vector<AddressParameter> PageAddressParameters();

// Shows "quorvane98: LINE" on the page's text screen and tells the page that
// the program has ended.
void RefuseOnPage(const std::string& line);

}  // namespace platform
