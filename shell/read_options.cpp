// The options' one reading: which names each source has, the checks of
// their values and of the options that need one another.
#include "shell/read_options.h"

#include <iterator>

#include "os/number.h"
#include "os/quoted.h"
#include "platform/scaling.h"

namespace shell {

namespace {

// A row says where a name is known and whether it takes a value; what the value may be is decided
// in CheckValue.
struct OptionRule {
  const char* name;
  bool flag;         // takes no value
  bool commandLine;  // a name of the command line
  bool page;         // a parameter of the page's address
};

// A new name needs both a row here and a branch in CheckValue: with the row alone the option would
// be accepted and its value dropped. The two source columns are independent, so "stop" and "setup"
// exist only for the page and "wav" only for the command line.
constexpr OptionRule kRules[] = {
    {"headless", true, true, true},
    {"keys", false, true, true},
    {"clock", false, true, true},
    {"frames-dir", false, true, false},
    {"wav", false, true, false},
    {"record", false, true, false},
    {"record-size", false, true, false},
    {"record-codec", false, true, false},
    {"screenshot-dir", false, true, false},
    {"fullscreen", true, true, false},
    {"window", false, true, false},
    {"scaling", false, true, false},
    {"heap", false, true, true},
    {"stop", false, false, true},
    {"setup", false, false, true},
    {"save-session", false, true, false},
    {"session", false, true, false},
};

// Each limit is given both to the parser and to the error message, so the range a message names is
// the range that was checked.
constexpr uint64_t kLargestHeap = 4294967295u;
constexpr uint64_t kLargestStop = 4294967295u;

// Null also for a name that only the other source has: "stop" on the command line is as unknown as
// a misspelt name.
const OptionRule* RuleOf(OptionSource source, const std::string& name) {
  for (const OptionRule& rule : kRules) {
    if (name == rule.name && (source == OptionSource::kCommandLine ? rule.commandLine : rule.page))
      return &rule;
  }
  return nullptr;
}

// The names of `group` that `source` has, as it writes them: "a, b and c".
std::string NamesOf(OptionSource source, std::initializer_list<const char*> group) {
  std::vector<std::string> names;
  // Lists what the source could write, not what was given, so the sentence is the same whichever
  // option of the group caused it.
  for (const char* name : group)
    if (RuleOf(source, name)) names.push_back(OptionName(source, name));
  std::string list;
  for (size_t i = 0; i < names.size(); ++i) {
    // The last name gets " and ", those between get a comma. For the group that needs headless,
    // the page has four names and the list reads "keys, clock, stop and setup".
    if (i > 0) list += i + 1 == names.size() ? " and " : ", ";
    list += names[i];
  }
  return list;
}

// The value's own check; the empty string when it is one the option takes.
std::string CheckValue(const std::string& name, const std::string& value,
                       platform::PlatformOptions& options, DirectoryCheck isDirectory) {
  // Each branch writes straight into `options`, so after an error they hold the values read up to
  // then. Whether options fit together is not asked here, as the ones still to come are not known
  // yet.
  if (name == "headless") {
    options.headless = true;
  } else if (name == "fullscreen") {
    options.fullscreen = true;
  } else if (name == "keys") {
    options.keys = value;  // read by the headless backend
  } else if (name == "clock") {
    options.clock = value;  // read by the headless backend
  } else if (name == "frames-dir") {
    if (!isDirectory || !isDirectory(value))
      return os::Quoted(value) + " is not an existing directory";
    options.framesDir = value;
  } else if (name == "wav" || name == "record") {
    if (value.empty()) return "'' is not a file name";
    (name == "wav" ? options.wavPath : options.recordPath) = value;
  } else if (name == "record-size") {
    options.recordSize = value;  // read by the recorder
  } else if (name == "record-codec") {
    options.recordCodec = value;  // read by the recorder
  } else if (name == "screenshot-dir") {
    options.screenshotDir = value;
  } else if (name == "window") {
    options.windowSize = value;  // read by the window
  } else if (name == "scaling") {
    // Only tells whether the name is a mode; what `options` keeps is the text.
    platform::Scaling scaling;
    // The empty name is not one (the default is no --scaling at all).
    if (value.empty() || !platform::ReadScaling(value, scaling))
      return platform::NotAScaling(value);
    options.scaling = value;
  } else if (name == "heap") {
    if (!os::ParseDecimal(value, 0, kLargestHeap, options.heapBytes))
      return os::NotANumberFrom(value, "a number of bytes", 0, kLargestHeap);
  } else if (name == "stop") {
    if (!os::ParseDecimal(value, 0, kLargestStop, options.stopAfterFrame))
      return os::NotANumberFrom(value, "a frame number", 0, kLargestStop);
  } else if (name == "setup") {
    options.setupKeys = value;
  } else if (name == "save-session" || name == "session") {
    if (value.empty()) return "'' is not a file name";
    (name == "session" ? options.sessionPath : options.saveSessionPath) = value;
  }
  // Reached by every accepted value, and by a name that has no branch above.
  return {};
}

}  // namespace

// Only writes the name and does not look it up, so ReadOptions can use it for an unknown one too.
std::string OptionName(OptionSource source, const std::string& name) {
  if (source == OptionSource::kPageAddress) return name;
  std::string dashed = "--";
  dashed += name;
  return dashed;
}

// Two passes: first each option by itself in the order given, then the combinations. The first
// failure returns, so the order of the checks decides which message is shown when several things
// are wrong.
std::string ReadOptions(const std::vector<GivenOption>& given, OptionSource source,
                        platform::PlatformOptions& options, DirectoryCheck isDirectory) {
  // Starts from the defaults, so nothing the caller had in `options` survives.
  options = platform::PlatformOptions{};
  std::vector<std::string> seen;
  for (const GivenOption& option : given) {
    const OptionRule* rule = RuleOf(source, option.name);
    const std::string name = OptionName(source, option.name);
    if (!rule) {
      // Skipped before the check for repeats and never put in `seen`, so a foreign parameter may
      // appear in the address any number of times.
      if (source == OptionSource::kPageAddress) continue;
      return name + ": not an option of this program (see --help)";
    }
    for (const std::string& before : seen)
      if (before == option.name) return name + ": given more than once";
    // `seen` serves twice: it finds repeats here and tells the checks after the loop what was
    // given.
    seen.push_back(option.name);
    // Meets the page's "headless=1"; the command line's flags arrive with an empty value.
    if (rule->flag && !option.value.empty()) return name + ": takes no value";
    if (const std::string why = CheckValue(option.name, option.value, options, isDirectory);
        !why.empty())
      return name + ": " + why;
  }
  // Goes by the name alone, so an option given with an empty value counts as given.
  const auto given_ = [&](const char* name) {
    for (const std::string& before : seen)
      if (before == name) return true;
    return false;
  };
  const auto anyGiven = [&](std::initializer_list<const char*> group) {
    for (const char* name : group)
      if (given_(name)) return true;
    return false;
  };
  const std::string headless = OptionName(source, "headless");
  // Waits until the loop is done, so --headless may come after the options that need it.
  if (!options.headless && anyGiven({"keys", "clock", "frames-dir", "wav", "stop", "setup"})) {
    return NamesOf(source, {"keys", "clock", "frames-dir", "wav", "stop", "setup"}) + " need " +
           headless;
  }
  if (given_("record") && !options.headless)
    return OptionName(source, "record") + " needs " + headless;
  if (given_("session") && !options.headless)
    return OptionName(source, "session") + " needs " + headless;
  if (given_("session") && anyGiven({"keys", "clock", "heap"})) {
    return OptionName(source, "session") + " brings its own keys, clock and heap: no " +
           OptionName(source, "keys") + ", " + OptionName(source, "clock") + " or " +
           OptionName(source, "heap") + " with it";
  }
  // For --record-size on its own this is the check that answers. Together with --record but
  // without --headless, the check for record above has already returned.
  if (given_("record-size") && !given_("record"))
    return OptionName(source, "record-size") + " needs " + OptionName(source, "record");
  if (given_("record-codec") && !given_("record"))
    return OptionName(source, "record-codec") + " needs " + OptionName(source, "record");
  // The reverse of the first check: these options only mean something with a window. "--headless
  // --window 640x480" ends here, and the message names all four.
  if (options.headless && anyGiven({"window", "fullscreen", "scaling", "screenshot-dir"})) {
    return NamesOf(source, {"window", "fullscreen", "scaling", "screenshot-dir"}) +
           " need a window, not " + headless;
  }
  // heap and save-session are tied to neither mode; heap is refused only beside session.
  return {};
}

}  // namespace shell
