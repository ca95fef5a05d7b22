// CLI11's message for a malformed command line as one line that names the
// option and says what it expects; used by quorvane98 and the tools. Plain
// string matching, linear in the message's length, whatever the user typed.
#pragma once

#include <CLI/CLI.hpp>
#include <string>
#include <string_view>

#include "os/quoted.h"

namespace shell {

namespace cli_detail {

inline bool IsWord(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text)
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') return false;
  return true;
}

inline bool IsDigits(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

inline bool StartsWith(std::string_view text, std::string_view start) {
  return text.substr(0, start.size()) == start;
}

inline bool EndsWith(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// "NAME: N required TYPE missing": NAME and TYPE.
inline bool MatchMissing(std::string_view m, std::string& name, std::string& type) {
  const size_t colon = m.find(": ");
  if (colon == std::string_view::npos || !IsWord(m.substr(0, colon))) return false;
  std::string_view rest = m.substr(colon + 2);
  const size_t space = rest.find(' ');
  if (space == std::string_view::npos || !IsDigits(rest.substr(0, space))) return false;
  rest = rest.substr(space + 1);
  if (!StartsWith(rest, "required ") || !EndsWith(rest, " missing")) return false;
  if (rest.size() < 9 + 8) return false;
  const std::string_view middle = rest.substr(9, rest.size() - 9 - 8);
  if (!IsWord(middle)) return false;
  name = std::string(m.substr(0, colon));
  type = std::string(middle);
  return true;
}

// "--NAME: At Most N required but received M": --NAME.
inline bool MatchRepeated(std::string_view m, std::string& name) {
  const size_t colon = m.find(": At Most ");
  if (colon == std::string_view::npos || colon < 3 || !StartsWith(m, "--")) return false;
  for (const char c : m.substr(2, colon - 2))
    if (!((c >= 'a' && c <= 'z') || c == '-')) return false;
  std::string_view rest = m.substr(colon + 10);
  const size_t space = rest.find(' ');
  if (space == std::string_view::npos || !IsDigits(rest.substr(0, space))) return false;
  rest = rest.substr(space + 1);
  if (!StartsWith(rest, "required but received ") || !IsDigits(rest.substr(22))) return false;
  name = std::string(m.substr(0, colon));
  return true;
}

}  // namespace cli_detail

// `unexpected` is what follows "ARGUMENT: " for an argument the program does
// not take; `commands`, when not empty, names the commands of a program
// that needs one.
inline std::string OneLineParseError(const CLI::ParseError& e, const std::string& unexpected,
                                     const std::string& commands = "") {
  using namespace cli_detail;
  std::string message = e.what();
  if (const size_t nl = message.find('\n'); nl != std::string::npos) message.resize(nl);
  const std::string_view m = message;
  std::string name, type;
  if (MatchMissing(m, name, type)) return name + ": expects " + type;
  for (const std::string_view extra :
       {"The following argument was not expected: ", "The following arguments were not expected: "})
    if (StartsWith(m, extra)) return os::Shown(m.substr(extra.size())) + ": " + unexpected;
  if (constexpr std::string_view kOverride = " was given a disallowed flag override";
      EndsWith(m, kOverride) && IsWord(m.substr(0, m.size() - kOverride.size())))
    return "--" + std::string(m.substr(0, m.size() - kOverride.size())) + ": takes no value";
  if (MatchRepeated(m, name)) return name + ": given more than once";
  if (constexpr std::string_view kRequired = " is required";
      EndsWith(m, kRequired) && IsWord(m.substr(0, m.size() - kRequired.size())))
    return std::string(m.substr(0, m.size() - kRequired.size())) + ": required (see --help)";
  if (!commands.empty() && StartsWith(m, "A subcommand is required"))
    return "expects a command: " + commands + " (see --help)";
  return message;
}

// The first option of `app` given more than once, as "NAME: given more than
// once" (flags too, which CLI11 lets repeat); the empty string when none is.
inline std::string RepeatedOption(const CLI::App& app) {
  for (const CLI::Option* option : app.get_options())
    if (option->count() > 1) return option->get_name() + ": given more than once";
  return {};
}

}  // namespace shell
