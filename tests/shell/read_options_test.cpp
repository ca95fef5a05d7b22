// The options module: the command line and the page's address under the same
// rules, with the same messages, each naming the option as its source writes
// it.
#include "shell/read_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/existing_directory.h"

namespace {

using shell::GivenOption;
using shell::OptionSource;

// The same option is written --heap on the command line and heap in the page's address, and each
// source accepts its own set of names.
constexpr OptionSource kLine = OptionSource::kCommandLine;
constexpr OptionSource kPage = OptionSource::kPageAddress;

// Returns only the message, which is empty when everything was accepted; the options that were
// read are dropped. The directory check is passed in as a function, and --frames-dir is judged by
// it.
std::string Read(OptionSource source, const std::vector<GivenOption>& given) {
  platform::PlatformOptions options;
  return shell::ReadOptions(given, source, options, shell::IsExistingDirectory);
}

// The whole message is compared, so a change of wording, of the dashes or of the listed names
// fails here.
TEST(Options, RefusedWithOneLineNamingTheOptionAsItsSourceWritesIt) {
  const struct {
    OptionSource source;
    // Names come without dashes for both sources, in the order they were given. A flag has an
    // empty value, which is how `headless` with "1" can be told apart and refused.
    std::vector<GivenOption> given;
    const char* line;
  } cases[] = {
      // Repeats, flags and values alike.
      {kLine, {{"heap", "1"}, {"heap", "2"}}, "--heap: given more than once"},
      {kPage, {{"heap", "1"}, {"heap", "2"}}, "heap: given more than once"},
      {kPage,
       {{"headless", ""}, {"keys", "esc@1"}, {"keys", "esc@2"}},
       "keys: given more than once"},
      {kLine, {{"headless", ""}, {"headless", ""}}, "--headless: given more than once"},
      {kPage, {{"headless", ""}, {"headless", ""}}, "headless: given more than once"},
      {kLine, {{"fullscreen", ""}, {"fullscreen", ""}}, "--fullscreen: given more than once"},
      // Numbers: the one sentence.
      {kLine, {{"heap", "abc"}}, "--heap: 'abc' is not a number of bytes from 0 to 4294967295"},
      {kPage, {{"heap", "abc"}}, "heap: 'abc' is not a number of bytes from 0 to 4294967295"},
      {kPage, {{"heap", "-5"}}, "heap: '-5' is not a number of bytes from 0 to 4294967295"},
      {kPage,
       {{"heap", "4294967296"}},
       "heap: '4294967296' is not a number of bytes from 0 to 4294967295"},
      {kPage, {{"heap", ""}}, "heap: '' is not a number of bytes from 0 to 4294967295"},
      {kPage,
       {{"headless", ""}, {"stop", "x"}},
       "stop: 'x' is not a frame number from 0 to 4294967295"},
      {kPage,
       {{"headless", ""}, {"stop", "4294967296"}},
       "stop: '4294967296' is not a frame number from 0 to 4294967295"},
      // Flags take no value.
      {kPage, {{"headless", "1"}}, "headless: takes no value"},
      // Values of a fixed set, file names.
      {kLine,
       {{"scaling", "bogus"}},
       "--scaling: 'bogus' is not aspect, integer, smooth or square"},
      {kLine, {{"headless", ""}, {"record", ""}}, "--record: '' is not a file name"},
      {kLine, {{"headless", ""}, {"wav", ""}}, "--wav: '' is not a file name"},
      {kLine,
       {{"headless", ""}, {"frames-dir", "/nonexistent/dir"}},
       "--frames-dir: '/nonexistent/dir' is not an existing directory"},
      // Options that need another, each source listing its own names.
      {kLine, {{"keys", "esc@1"}}, "--keys, --clock, --frames-dir and --wav need --headless"},
      {kLine, {{"wav", "x.wav"}}, "--keys, --clock, --frames-dir and --wav need --headless"},
      {kPage, {{"keys", "esc@1"}}, "keys, clock, stop and setup need headless"},
      {kPage, {{"clock", "12:00:00.00"}}, "keys, clock, stop and setup need headless"},
      {kPage, {{"stop", "5"}}, "keys, clock, stop and setup need headless"},
      {kPage, {{"setup", "\r"}}, "keys, clock, stop and setup need headless"},
      {kLine, {{"record", "x.mkv"}}, "--record needs --headless"},
      {kLine, {{"headless", ""}, {"record-size", "320x200"}}, "--record-size needs --record"},
      {kLine, {{"headless", ""}, {"record-codec", "png"}}, "--record-codec needs --record"},
      {kLine,
       {{"headless", ""}, {"window", "800x600"}},
       "--window, --fullscreen, --scaling and --screenshot-dir need a window, not --headless"},
      {kLine,
       {{"fullscreen", ""}, {"headless", ""}},
       "--window, --fullscreen, --scaling and --screenshot-dir need a window, not --headless"},
      {kLine,
       {{"headless", ""}, {"scaling", "integer"}},
       "--window, --fullscreen, --scaling and --screenshot-dir need a window, not --headless"},
      {kLine,
       {{"headless", ""}, {"screenshot-dir", "/tmp"}},
       "--window, --fullscreen, --scaling and --screenshot-dir need a window, not --headless"},
      // Names: the command line has no page parameters and refuses what it
      // does not know.
      {kLine, {{"stop", "5"}}, "--stop: not an option of this program (see --help)"},
      {kLine, {{"setup", ""}}, "--setup: not an option of this program (see --help)"},
  };
  // Every case starts from fresh options, since Read makes its own. The label joins the pairs,
  // such as " heap=1 heap=2", because several cases share the same message and it alone would not
  // tell which one failed.
  for (const auto& c : cases) {
    std::string what;
    for (const GivenOption& g : c.given) what += " " + g.name + "=" + g.value;
    EXPECT_EQ(Read(c.source, c.given), c.line) << (c.source == kLine ? "line" : "page") << what;
  }
}

TEST(Options, ThePageLeavesTheWindowsOptionsAndUnknownParametersAlone) {
  // Not page parameters: an address may carry parameters for others.
  platform::PlatformOptions options;
  // Three entries here would be errors if the page knew them: a window size that is no size, an
  // empty file name, and a name given twice. Ignored names must skip the check for repeats as well
  // as the check of the value.
  EXPECT_EQ(shell::ReadOptions({{"window", "bogus"},
                                {"utm_source", "x"},
                                {"heap", "300000"},
                                {"wav", ""},
                                {"utm_source", "y"}},
                               kPage, options, shell::IsExistingDirectory),
            "");
  // A known parameter between unknown ones is still read.
  EXPECT_EQ(options.heapBytes, 300000u);
  // Ignored means not stored either: the rejected "bogus" must not turn up in the options.
  EXPECT_EQ(options.windowSize, "");
  EXPECT_EQ(options.wavPath, "");
}

TEST(Options, GoodOptionsFillTheHostsOptions) {
  // One object goes through all three readings below, so a value left over from an earlier reading
  // would show.
  platform::PlatformOptions options;
  // Everything that needs headless on the page is given together with it, so the rule about
  // needing another option is met.
  ASSERT_EQ(shell::ReadOptions({{"headless", ""},
                                {"keys", "space@3,esc@9"},
                                {"clock", "23:59:58.50"},
                                {"heap", "0300000"},
                                {"stop", "4294967295"},
                                {"setup", "\r\x1b"}},
                               kPage, options, shell::IsExistingDirectory),
            "");
  EXPECT_TRUE(options.headless);
  EXPECT_EQ(options.keys, "space@3,esc@9");
  EXPECT_EQ(options.clock, "23:59:58.50");
  // A leading zero does not make the number octal: "0300000" is 300000, where octal would give
  // 98304.
  EXPECT_EQ(options.heapBytes, 300000u);
  // The largest value of the range is itself accepted; one more is refused in the table above.
  EXPECT_EQ(options.stopAfterFrame, 4294967295u);
  // Control bytes arrive unchanged: a carriage return followed by ESC.
  EXPECT_EQ(options.setupKeys, "\r\x1b");

  // The window's options are accepted only without headless, and the first reading had set it, so
  // this also shows that the flag is cleared.
  ASSERT_EQ(shell::ReadOptions({{"scaling", "smooth"},
                                {"window", "800x600"},
                                {"fullscreen", ""},
                                {"screenshot-dir", "/tmp"},
                                {"heap", "4294967295"}},
                               kLine, options, shell::IsExistingDirectory),
            "");
  EXPECT_FALSE(options.headless);
  EXPECT_EQ(options.scaling, "smooth");
  // The size is kept as the text that was given, not as two numbers.
  EXPECT_EQ(options.windowSize, "800x600");
  EXPECT_TRUE(options.fullscreen);
  EXPECT_EQ(options.screenshotDir, "/tmp");
  // The upper end of the range holds for the command line too, and replaces the 300000 of the
  // first reading.
  EXPECT_EQ(options.heapBytes, 4294967295u);
  EXPECT_EQ(options.stopAfterFrame, platform::kNoStop);
  EXPECT_EQ(options.keys, "");  // each reading starts from the defaults

  // record needs headless, and record-size and record-codec need record, so the three can be
  // accepted only as a set. The directory for the frames has to exist, which /tmp does.
  ASSERT_EQ(shell::ReadOptions({{"headless", ""},
                                {"record", "x.mkv"},
                                {"record-size", "640x400"},
                                {"record-codec", "ffv1"},
                                {"wav", "x.wav"},
                                {"frames-dir", "/tmp"}},
                               kLine, options, shell::IsExistingDirectory),
            "");
  // Paths, size and codec are handed on as text, exactly as they were given.
  EXPECT_EQ(options.recordPath, "x.mkv");
  EXPECT_EQ(options.recordSize, "640x400");
  EXPECT_EQ(options.recordCodec, "ffv1");
  EXPECT_EQ(options.wavPath, "x.wav");
  EXPECT_EQ(options.framesDir, "/tmp");
}

// The value is quoted at most 60 characters, then "...".
TEST(Options, ALongValueGivesOneLine) {
  // Far more digits than any 32-bit number has, so the value is refused as out of range although
  // every character is a digit.
  const std::string digits(30000, '1');
  const std::string line = Read(kPage, {{"heap", digits}});
  // Only the quoted value is shortened: 60 of the 30000 digits, three dots, then the rest of the
  // usual sentence in full.
  EXPECT_EQ(line, "heap: '" + digits.substr(0, 60) +
                      "...' is not a number of bytes from 0 to 4294967295");
  EXPECT_EQ(line.find('\n'), std::string::npos);
}

}  // namespace
