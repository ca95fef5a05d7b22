// The wave table and lookup, the font renderer and the text table, each
// against its description and the plain model.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "show/buffers.h"
#include "show/show.h"
#include "show_fixture.h"
#include "show_model.h"
#include "tests/support/child_process.h"

namespace {

constexpr double kDegree = M_PI / 180.0;

// --- Sine table and WaveValue ---

TEST(SineTable, HoldsRoundedSinesWithTheirTellingEntries) {
  show::BuildSineTable();
  const auto expected = model::SineEntries();
  for (int d = 0; d < 360; ++d) ASSERT_EQ(show::sineTable[d], expected[d]) << d;
  // These entries tell rounding from truncation: 20 sin 2 degrees is 0.698 and must give 1, and 64
  // degrees gives 17.98 and must give 18. Degree 13, at 4.499, must stay at 4.
  const std::vector<std::pair<int, int>> telling = {
      {0, 0}, {1, 0}, {2, 1}, {13, 4}, {167, 4}, {193, -4}, {30, 10}, {64, 18}, {270, -20}};
  for (auto [d, s] : telling) EXPECT_EQ(show::sineTable[d], s) << d;
  // The rounded peak is flat: 78 degrees gives 19.56 and so 20, whereas 77 would give 19.49 and so
  // 19.
  for (int d = 78; d <= 102; ++d) EXPECT_EQ(show::sineTable[d], 20) << d;
  // Checks the symmetry inside the first half turn and the change of sign between the halves,
  // without using the model's table.
  for (int d = 1; d < 180; ++d) {
    EXPECT_EQ(show::sineTable[180 - d], show::sineTable[d]) << d;
    EXPECT_EQ(show::sineTable[360 - d], -show::sineTable[d]) << d;
  }
}

// Marks the table so that every degree near the cases below reads a
// distinct value, then puts the real table back.
class WaveLookup : public ::testing::Test {
 protected:
  void SetUp() override {
    // The marks run from -50 to 49 and fit a signed byte. Neighbouring degrees always differ, so a
    // lookup that is off by one degree shows.
    for (int d = 0; d < 360; ++d) show::sineTable[d] = int8_t(d % 100 - 50);
  }
  // The table is shared by the whole program, so leaving the marks in place would spoil later
  // tests that read real sines.
  void TearDown() override { show::BuildSineTable(); }
  // The lookup returns the entry divided by 100: degree 114 is marked 14 - 50 = -36 and is
  // expected as -0.36.
  static double Marked(int d) { return (d % 100 - 50) / 100.0; }
};

TEST_F(WaveLookup, TruncatesToWholeDegreesAndWraps) {
  // Angles are chosen on both sides of a whole degree. The full turn uses 360.0004 degrees,
  // because the product for exactly 360 could round to just below and truncate to 359.
  const struct {
    double t;
    int degree;
  } cases[] = {
      {0.0, 0},
      {0.0174, 0},  // just below one degree
      {0.0175, 1},
      {M_PI / 2, 90},
      {2.0, 114},
      {359.9 * kDegree, 359},
      {360.0004 * kDegree, 0},
      {720.5 * kDegree, 0},
      {725.9 * kDegree, 5},
  };
  for (const auto& c : cases) EXPECT_EQ(show::WaveValue(c.t), Marked(c.degree)) << c.t;
}

TEST_F(WaveLookup, StaysInRangeFarBeyondAThirtyTwoBitDegreeCount) {
  // 32-bit degrees would overflow from about 3.7e7 radians on.
  for (double t : {4.0e7, 1.5e9, 1.0e11, 3.0e13}) {
    // Even 3.0e13 radians is about 1.7e15 degrees, which a double still holds with its whole part
    // exact, so the expected degree is well defined.
    const auto degrees = static_cast<long long>(t / kDegree);
    EXPECT_EQ(show::WaveValue(t), Marked(int(degrees % 360))) << t;
  }
}

TEST(Wave, RealTableValues) {
  show::BuildSineTable();
  EXPECT_EQ(show::WaveValue(0.0), 0.0);
  EXPECT_DOUBLE_EQ(show::WaveValue(M_PI / 2), 0.20);
  // Cut to 270 degrees, the entry is -20 and the result -0.20.
  EXPECT_DOUBLE_EQ(show::WaveValue(270.5 * kDegree), -0.20);
  EXPECT_DOUBLE_EQ(show::WaveValue(13.2 * kDegree), 0.04);
}

// --- Font renderer ---

class Font : public ::testing::Test {
 protected:
  void SetUp() override {
    // The sheet is a member of the fixture object, and each test has its own object, so the
    // renderer's pointer has to be set again every time.
    show::fontSheet = sheet;
    std::memset(sheet, 0, sizeof sheet);
    // No test here draws with colour 0xAA, so a byte that still holds it was not painted.
    target.assign(64000, 0xAA);
  }
  // Ink of `value` in every cell pixel of every band, nothing elsewhere.
  void FillCells(uint8_t value) {
    // A cell is 10 columns wide, but only columns 1 to 8 are inked. Columns 0 and 9 stay clear, so
    // reading outside the glyph shows as missing ink.
    for (int band : {0, 10, 20}) {
      for (int j = 1; j <= 9; ++j) {
        for (int c = 0; c < 32; ++c) {
          for (int i = 1; i <= 8; ++i) sheet[320 * (band + j) + 10 * c + i] = value;
        }
      }
    }
  }
  // Rows of the target holding `colour` somewhere.
  std::vector<int> RowsWith(uint8_t colour) const {
    std::vector<int> rows;
    for (int r = 0; r < 200; ++r) {
      for (int x = 0; x < 320; ++x) {
        if (target[size_t(320 * r + x)] == colour) {
          rows.push_back(r);
          // One hit is enough. Each row is listed once and in rising order, which the comparison
          // with Span relies on.
          break;
        }
      }
    }
    return rows;
  }
  // Both ends are included, and a `to` below `from` gives an empty list.
  static std::vector<int> Span(int from, int to) {
    std::vector<int> rows;
    for (int r = from; r <= to; ++r) rows.push_back(r);
    return rows;
  }
  // The text may have at most 255 characters, as the length is kept in one byte. The braces zero
  // the rest of the line.
  show::TextLine Line(const std::string& text) {
    show::TextLine line{};
    line.length = uint8_t(text.size());
    std::memcpy(line.text, text.data(), text.size());
    return line;
  }
  uint8_t sheet[32000];
  std::vector<uint8_t> target;
};

const std::string kCharset = "abcdefghijklmnopqrstuvwxyz0123456789!?:-,.'/~";

TEST_F(Font, EveryCharacterMatchesTheModelOnARandomSheet) {
  std::mt19937 random(7);
  // Bytes over the full range also give values from 128 up, so the random sheet tests which bytes
  // count as ink as well as where they are.
  for (auto& b : sheet) b = uint8_t(random());
  model::Pictures pictures{{sheet, sheet + sizeof sheet}, {}, {}};
  model::Frame expected(64000, 0xAA);
  // Every character, both cases, a space and characters without a cell.
  const std::string text = kCharset + " ABCDEFGHIJKLMNOPQRSTUVWXYZ#@\"%";
  for (int y : {40, 45, 47, 60, 120, 189, 190, 195}) {
    // Thirty characters from x = 10 end at column 258, so nothing wraps here. Adding `start` to y
    // puts the pieces 30 rows apart, which also pushes some of them below the frame.
    for (size_t start = 0; start < text.size(); start += 30) {
      const std::string part = text.substr(start, 30);
      show::DrawShadowText(10, int16_t(y + int(start)), Line(part), 7, target.data());
      model::DrawText(pictures, 10, y + int(start), part, 7, expected);
    }
  }
  // Both pictures collect every line drawn above, so one comparison covers all positions.
  ASSERT_EQ(fixture::Differences(target.data(), expected.data()), 0);
}

// Lines that run past the row's end wrap into the next rows, where a later
// character's shadow can fall on an earlier character's glyph: the order
// of drawing shows.
TEST_F(Font, LinesPastTheRowWrapInDrawingOrder) {
  std::mt19937 random(9);
  for (auto& b : sheet) b = uint8_t(random());
  model::Pictures pictures{{sheet, sheet + sizeof sheet}, {}, {}};
  model::Frame expected(64000, 0xAA);
  std::string text;
  // 255 is the longest text the length byte can describe; the cases below take their lines from
  // its beginning.
  for (int k = 0; k < 255; ++k) text += kCharset[random() % kCharset.size()];
  // The first glyph column is x + 9. At x = -9 that is column 0, while at -10 it is -1, the last
  // column of the row before. With x = 30 and 37 characters the right end reaches column 334 and
  // wraps into the next row.
  const struct {
    int x, y, length;
  } cases[] = {{-200, 100, 120}, {0, 60, 255}, {-9, 150, 38}, {-10, 170, 38}, {30, 185, 37}};
  for (const auto& c : cases) {
    const std::string part = text.substr(0, size_t(c.length));
    show::DrawShadowText(int16_t(c.x), int16_t(c.y), Line(part), 7, target.data());
    model::DrawText(pictures, c.x, c.y, part, 7, expected);
    // Compared after each case, although the pictures keep growing, so the message names the first
    // position that fails.
    ASSERT_EQ(fixture::Differences(target.data(), expected.data()), 0) << c.x << "," << c.y;
  }
}

TEST_F(Font, LowerCaseDrawsTheCapitalsGlyph) {
  std::mt19937 random(3);
  for (auto& b : sheet) b = uint8_t(random() % 2 ? 40 : 0);
  std::vector<uint8_t> capitals(64000, 0xAA);
  for (char c = 'a'; c <= 'z'; ++c) {
    // Places are 10 columns apart and spread over three rows of text, so no 8 by 9 glyph overlaps
    // another and each letter is compared on its own.
    const int16_t x = int16_t(10 * (c - 'a')), y = int16_t(60 + 10 * ((c - 'a') % 3));
    show::DrawGlyph(x, y, uint8_t(c), 5, target.data());
    show::DrawGlyph(x, y, uint8_t(c - 32), 5, capitals.data());
  }
  EXPECT_EQ(target, capitals);
  // Two untouched pictures would be equal as well, so this makes sure that something was drawn.
  EXPECT_NE(fixture::Differences(target.data(), std::vector<uint8_t>(64000, 0xAA).data()), 0);
}

TEST_F(Font, InkIsASignedByteAboveZero) {
  // The pairs 0 and 1, and 127 and 128, sit on the two limits of what counts as ink.
  const struct {
    uint8_t value;
    bool ink;
  } cases[] = {{0, false},   {1, true},    {34, true},  {127, true},
               {128, false}, {200, false}, {255, false}};
  for (const auto& c : cases) {
    FillCells(c.value);
    target.assign(64000, 0xAA);
    show::DrawGlyph(100, 100, 'q', 9, target.data());
    const int painted =
        fixture::Differences(target.data(), std::vector<uint8_t>(64000, 0xAA).data());
    // A cell full of ink paints 8 columns by 9 rows, which is 72 pixels.
    EXPECT_EQ(painted, c.ink ? 72 : 0) << int(c.value);
  }
}

TEST_F(Font, RowsOutsideFiftyToHundredNinetyNineAreDropped) {
  FillCells(34);
  show::DrawShadowText(0, 45, Line("a"), 7, target.data());
  EXPECT_EQ(RowsWith(7), Span(50, 54));  // glyph rows j = 5..9
  EXPECT_EQ(RowsWith(0), Span(50, 55));  // shadow rows, under the glyph and one below
  // RowsWith looks at the whole frame, so the rows painted by the previous case have to be cleared
  // first.
  target.assign(64000, 0xAA);
  show::DrawShadowText(0, 190, Line("a"), 7, target.data());
  EXPECT_EQ(RowsWith(7), Span(191, 199));
  EXPECT_EQ(RowsWith(0), Span(192, 199));  // its row 200 is not drawn
  target.assign(64000, 0xAA);
  // These lines lie wholly outside: their glyph rows would be -19 to -11 and 201 to 209.
  show::DrawShadowText(0, -20, Line("a"), 7, target.data());
  show::DrawShadowText(0, 200, Line("a"), 7, target.data());
  EXPECT_TRUE(RowsWith(7).empty());
  EXPECT_TRUE(RowsWith(0).empty());
}

TEST_F(Font, TheNinthColumnIsReadOnlyForTheExclamationMark) {
  // Ink only on every cell's grid column and ninth column.
  for (int r = 0; r < 30; ++r) {
    for (int c = 0; c < 32; ++c) {
      // Other characters read cell columns 1 to 8 and find nothing here. The exclamation mark
      // reads 2 to 9, so only it meets the ink in column 9.
      sheet[320 * r + 10 * c] = 34;
      sheet[320 * r + 10 * c + 9] = 34;
    }
  }
  for (char c : kCharset) {
    target.assign(64000, 0xAA);
    show::DrawGlyph(100, 100, uint8_t(c), 7, target.data());
    std::vector<int> columns;
    for (int x = 0; x < 320; ++x) {
      // Row 105 stands for the whole glyph, because the ink is the same in every sheet row used.
      if (target[size_t(320 * 105 + x)] == 7) columns.push_back(x);
    }
    if (c == '!') {
      EXPECT_EQ(columns, std::vector<int>{108}) << c;  // sheet column 9 is the cell's column 8
      EXPECT_EQ(RowsWith(7), Span(101, 109));
    } else {
      EXPECT_TRUE(columns.empty()) << c;
    }
  }
}

TEST_F(Font, ShadowSitsUnderAndTheGlyphOnTop) {
  // Solid cells make every glyph a full rectangle, so the expected colour of each pixel follows
  // from the positions alone.
  FillCells(34);
  show::DrawShadowText(20, 100, Line("ab"), 7, target.data());
  // Character 1 covers columns 29..36, character 2 37..44, rows 101..109;
  // the second shadow reaches column 45 and row 110.
  for (int x = 29; x <= 44; ++x) {
    for (int r = 101; r <= 109; ++r) ASSERT_EQ(target[size_t(320 * r + x)], 7) << x << "," << r;
    // Column 29 stays untouched below the glyph, as the first shadow begins one column further
    // right, at 30.
    EXPECT_EQ(target[size_t(320 * 110 + x)], x >= 30 ? 0 : 0xAA) << x;
  }
  for (int r = 102; r <= 110; ++r) EXPECT_EQ(target[size_t(320 * r + 45)], 0) << r;
  // The shadow is moved down as well as right, so the corner beside the top glyph row stays free,
  // and so does the row above the text.
  EXPECT_EQ(target[size_t(320 * 101 + 45)], 0xAA);
  EXPECT_EQ(target[size_t(320 * 100 + 30)], 0xAA);
}

TEST_F(Font, SpacesAndEmptyTextDrawNothingAndRedrawingChangesNothing) {
  std::mt19937 random(11);
  for (auto& b : sheet) b = uint8_t(random());
  const std::vector<uint8_t> blank = target;
  show::DrawShadowText(20, 100, Line(""), 7, target.data());
  show::DrawShadowText(20, 100, Line("        "), 7, target.data());
  EXPECT_EQ(target, blank);
  show::DrawShadowText(20, 100, Line(" quorvane'98 "), 7, target.data());
  const std::vector<uint8_t> once = target;
  // Without this, the comparison after redrawing would also hold for a renderer that draws
  // nothing.
  EXPECT_NE(once, blank);
  // The colours written do not depend on what the target holds, so a second pass in the same order
  // must end in the same picture.
  show::DrawShadowText(20, 100, Line(" quorvane'98 "), 7, target.data());
  EXPECT_EQ(target, once);
}

TEST_F(Font, NothingIsWrittenOutsideTheTarget) {
  FillCells(34);
  // A target inside a larger block, to see bytes on either side.
  std::vector<uint8_t> block(64000 + 2 * 4096, 0x55);
  // The 4096 bytes on each side keep the value 0x55 unless a write misses the frame.
  uint8_t* inside = block.data() + 4096;
  std::memset(inside, 0xAA, 64000);
  // Row 199 passes the row check, but column 322 there would be index 64002, so the limit on the
  // index has to stop it.
  show::DrawShadowText(int16_t(300), 190, Line("aaa"), 7, inside);  // runs past the last row's end
  // The rows 61 to 69 are allowed ones, yet every index is negative: even row 69 starts at 22080,
  // far less than the 30000 taken off.
  show::DrawShadowText(int16_t(-30000), 60, Line("aaa"), 7, inside);  // far left of the first row
  for (int i = 0; i < 4096; ++i) {
    ASSERT_EQ(block[size_t(i)], 0x55) << i;
    ASSERT_EQ(block[size_t(4096 + 64000 + i)], 0x55) << i;
  }
  // The unclipped columns still wrap into the next row inside the frame.
  EXPECT_EQ(inside[320 * 192 + 2], 7);  // character 2 at x = 316..323 wraps to row 192
}

// --- Text pages ---

TEST(TextPages, CompiledTableIsTheSourceWithItsLengthsAndSpaces) {
  const std::vector<std::string> lines = fixture::SourceLines();
  // Stops the test here on a wrong count, since the loops below index all 40 lines.
  ASSERT_EQ(lines.size(), 40u);
  const int lengths[40] = {4,  32, 31, 32, 32, 32, 31, 0,  0,  32, 0,  31, 29, 0,
                           32, 0,  0,  32, 26, 26, 26, 32, 0,  0,  34, 24, 0,  26,
                           26, 26, 26, 32, 0,  12, 12, 19, 37, 12, 12, 0};
  for (int i = 0; i < 40; ++i) {
    const show::TextLine& line = show::TextPages[i / 8][i % 8];
    ASSERT_EQ(line.length, lengths[i]) << "page " << i / 8 + 1 << " line " << i % 8 + 1;
    EXPECT_EQ(std::string(line.text, line.length), lines[size_t(i)]) << i;
    // The unused bytes must be zero too, because another test compares the whole table with the
    // asset file byte by byte.
    for (size_t k = line.length; k < sizeof line.text; ++k) ASSERT_EQ(line.text[k], 0) << i;
  }
  const std::string rule(32, '-');
  const struct {
    int page, line;
    std::string text;
  } fixed[] = {
      {1, 2, "   quorvane'98 - second phase   "},
      {2, 2, rule},
      {2, 4, "  doors will open 1.5 at 13:00 "},
      {2, 5, "    party ends 3.5 at 15:00. "},
      {2, 7, rule},
      {3, 2, rule},
      {3, 3, "        ticket prices:    "},
      {3, 4, "        males   60fim     "},
      {3, 5, "        females 20fim     "},
      {3, 6, rule},
      {4, 1, rule + "  "},
      {4, 2, "       arranged compos: "},
      {4, 4, "      music - mch and 4ch "},
      {4, 5, "      gfx   - max 640x480 "},
      {4, 6, "      intro - 64kb        "},
      {4, 7, "      demo  - 4096kb      "},
      {4, 8, rule},
      {5, 4, "            surf to"},
  };
  for (const auto& f : fixed) {
    EXPECT_EQ(lines[size_t(8 * (f.page - 1) + f.line - 1)], f.text) << f.page << "/" << f.line;
  }
  // These lines hold only blanks but have a length, which must not be trimmed to 0.
  for (int i : {0, 2, 6, 33, 34, 37, 38}) {
    EXPECT_EQ(lines[size_t(i)], std::string(size_t(lengths[i]), ' ')) << i;
  }
}

TEST(TextPages, InventedFieldsKeepTheirPlaceAndCharacters) {
  const std::vector<std::string> lines = fixture::SourceLines();
  ASSERT_EQ(lines.size(), 40u);
  const std::string allowed = " abcdefghijklmnopqrstuvwxyz0123456789!?:-,.'/~";
  for (const std::string& line : lines) {
    for (size_t k = 0; k < line.size(); ++k) {
      EXPECT_NE(allowed.find(line[k]), std::string::npos) << line;
      if (line[k] != ' ') {
        // Drawn from x = 22, character 36 covers columns 311 to 318 and its shadow ends at 319.
        // Character 37 would wrap into the next row, so only blanks may stand there.
        EXPECT_LE(k + 1, 36u) << line;
      }
    }
  }
  // Checks that a line is `lead` blanks, a value of exactly `width` characters and `trail` blanks.
  // The value may not begin or end with a blank, so a shorter one cannot pass by padding. Returns
  // the value for closer checks.
  auto field = [](const std::string& line, size_t lead, size_t width, size_t trail) {
    EXPECT_EQ(line.size(), lead + width + trail) << line;
    EXPECT_EQ(line.substr(0, lead), std::string(lead, ' ')) << line;
    EXPECT_EQ(line.substr(lead + width), std::string(trail, ' ')) << line;
    const std::string value = line.substr(lead, width);
    EXPECT_NE(value.front(), ' ') << line;
    EXPECT_NE(value.back(), ' ') << line;
    return value;
  };
  EXPECT_EQ(lines[3].substr(0, 21), "       1-3.5 1998 at ");
  // The fixed words before the hall were checked above. They are replaced by 21 blanks because
  // `field` expects a blank lead; 21 + 6 + 5 gives the line's 32 characters.
  field(std::string(21, ' ') + lines[3].substr(21), 21, 6, 5);  // the hall
  const std::string street = field(lines[4], 10, 12, 10);       // street and house number
  EXPECT_NE(street.find_first_of("0123456789"), std::string::npos);
  const std::string town = field(lines[5], 9, 14, 9);  // town, country
  EXPECT_NE(town.find(", "), std::string::npos);
  const std::string web = field(lines[36], 0, 33, 4);
  // Searching backwards from position 0 can match only at the start, so this tests the prefix.
  EXPECT_EQ(web.rfind("http://", 0), 0u);
  EXPECT_NE(web.find("/~"), std::string::npos);
}

TEST(TextPages, AssetFileHoldsTheCompiledBytes) {
  std::ifstream bin(QUORVANE_ASSET_DIR "/textpages.bin", std::ios::binary);
  // The extra parentheses keep the line from being read as a function declaration.
  const std::vector<char> bytes((std::istreambuf_iterator<char>(bin)), {});
  // Forty lines of 256 bytes each. The size is settled before the comparison, which would
  // otherwise read past a shorter file.
  ASSERT_EQ(bytes.size(), 10240u);
  EXPECT_EQ(std::memcmp(bytes.data(), show::TextPages, 10240), 0);
}

// --- The converter's checks ---

const std::string kCaseDir = ::testing::TempDir() + "/textpages_" + std::to_string(getpid());

// Runs the converter as a child process on `source` and returns its exit code, with 0 for
// accepted. Each call overwrites the files of the one before.
int Convert(const std::string& source) {
  const std::string& dir = kCaseDir;
  std::filesystem::create_directories(dir);
  const std::string path = dir + "/case.txt";
  // The unnamed stream is destroyed at the end of this statement, so the text is written out
  // before the child opens the file.
  std::ofstream(path, std::ios::binary) << source;
  return testsupport::RunChild({TEXTPAGES_TOOL, path, dir + "/case.cpp", dir + "/case.bin"})
      .exitCode;
}

std::string Lines(int count, const std::string& line = "|ab|") {
  std::string text;
  for (int i = 0; i < count; ++i) text += line + "\n";
  return text;
}

TEST(TextPagesTool, RejectsWhatTheShowCannotDraw) {
  // Plain lines pass, so where a case below adds one odd line to 39 of these, that line is the
  // cause of the refusal.
  EXPECT_EQ(Convert(Lines(40)), 0);
  // Comments, empty lines and a line holding only a carriage return do not count towards the 40.
  EXPECT_EQ(Convert("# comment\n\n" + Lines(40, "|   |") + "\r\n"), 0);
  EXPECT_NE(Convert(Lines(39)), 0);
  EXPECT_NE(Convert(Lines(41)), 0);
  EXPECT_NE(Convert(Lines(39) + "|Ab|\n"), 0);                             // capitals
  EXPECT_NE(Convert(Lines(39) + "|a#b|\n"), 0);                            // not in the font
  EXPECT_NE(Convert(Lines(39) + "|ab\n"), 0);                              // no closing mark
  EXPECT_NE(Convert(Lines(39) + "ab|\n"), 0);                              // no opening mark
  EXPECT_NE(Convert(Lines(39) + "|" + std::string(36, ' ') + "x|\n"), 0);  // position 37
  // The last visible character stands at position 36, and the blanks after it are allowed although
  // the line is 38 long.
  EXPECT_EQ(Convert(Lines(39) + "|" + std::string(35, ' ') + "x  |\n"), 0);
  // The checks above do not stop the test when they fail, so the directory is removed in that case
  // too.
  std::filesystem::remove_all(kCaseDir);
}

}  // namespace
