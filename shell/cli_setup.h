// How both programs hand their command line to CLI11: an argument starting
// with '/' is a name like any other (CLI11 would take it for a Windows-style
// option on Windows), and on Windows "/?" (anywhere) and "/help" (first)
// ask for the help, as Windows programs offer.
#pragma once

#include <CLI/CLI.hpp>
#include <algorithm>
#include <string>
#include <vector>

namespace shell {

// The arguments after the program's name, as CLI11 is to read them.
inline std::vector<std::string> CommandLineArguments(int argc, const char* const* argv) {
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) {
    std::string argument = argv[i];
#ifdef _WIN32
    std::string lower = argument;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
    if (argument == "/?" || (i == 1 && lower == "/help")) argument = "--help";
#endif
    arguments.push_back(argument);
  }
  return arguments;
}

// app.parse for the command line; throws what app.parse throws.
inline void ParseCommandLine(CLI::App& app, int argc, const char* const* argv) {
  if (argc > 0 && app.get_name().empty()) app.name(argv[0]);
  app.allow_windows_style_options(false);
  for (CLI::App* command : app.get_subcommands([](CLI::App*) { return true; }))
    command->allow_windows_style_options(false);
  std::vector<std::string> arguments = CommandLineArguments(argc, argv);
  std::reverse(arguments.begin(), arguments.end());  // CLI11 takes them from the back
  app.parse(arguments);
}

}  // namespace shell
