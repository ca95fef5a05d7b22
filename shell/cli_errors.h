// CLI11's message for a malformed command line as one line that names the
// option and says what it expects; used by quorvane98 and the tools.
#pragma once

#include <CLI/CLI.hpp>
#include <regex>
#include <string>

namespace shell {

// `unexpected` is what follows "ARGUMENT: " for an argument the program does
// not take; `commands`, when not empty, names the commands of a program
// that needs one.
inline std::string OneLineParseError(const CLI::ParseError& e, const std::string& unexpected,
                                     const std::string& commands = "") {
  std::string message = e.what();
  if (const size_t nl = message.find('\n'); nl != std::string::npos) message.resize(nl);
  static const std::regex missing(R"(^(\S+): \d+ required (\S+) missing$)");
  static const std::regex extra(R"(^The following arguments? (?:was|were) not expected: (.*)$)");
  static const std::regex override(R"(^(\S+) was given a disallowed flag override$)");
  static const std::regex repeated(R"(^(--[a-z-]+): At Most \d+ required but received \d+$)");
  static const std::regex required(R"(^(\S+) is required$)");
  std::smatch m;
  if (std::regex_match(message, m, missing)) return m[1].str() + ": expects " + m[2].str();
  if (std::regex_match(message, m, extra)) return m[1].str() + ": " + unexpected;
  if (std::regex_match(message, m, override)) return "--" + m[1].str() + ": takes no value";
  if (std::regex_match(message, m, repeated)) return m[1].str() + ": given more than once";
  if (std::regex_match(message, m, required)) return m[1].str() + ": required (see --help)";
  if (!commands.empty() && message.rfind("A subcommand is required", 0) == 0)
    return "expects a command: " + commands + " (see --help)";
  return message;
}

}  // namespace shell
