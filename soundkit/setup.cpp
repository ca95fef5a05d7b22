// The sound setup: the menus laid out as a text screen and run on the
// platform's text menus (drawn in the terminal, or keys from input bytes).
#include "soundkit/setup.h"

#include <string>
#include <vector>

#include "pc/audio.h"
#include "pc/program.h"
#include "soundkit/soundkit.h"

namespace soundkit {

namespace {

constexpr const char* kSetupTitle = "MIDAS Sound System v0.40a configuration";

// PC text colours: foreground | background << 4.
constexpr uint8_t kScreenColour = 0x17;  // light grey on blue
constexpr uint8_t kBarsColour = 0x30;    // black on cyan: title and help line
constexpr uint8_t kBoxColour = 0x1F;     // white on blue: frame and caption
constexpr uint8_t kEntryColour = 0x17;   // light grey on blue
constexpr uint8_t kBarColour = 0x70;     // black on light grey: the highlighted entry
constexpr uint8_t kShadowColour = 0x00;  // black

constexpr uint8_t kUpArrow = 0x18, kDownArrow = 0x19;
constexpr uint8_t kHorizontal = 0xC4, kVertical = 0xB3;
constexpr uint8_t kTopLeft = 0xDA, kTopRight = 0xBF, kBottomLeft = 0xC0, kBottomRight = 0xD9;

// Writes into a grid of cells, clipped at its edges.
struct Canvas {
  std::vector<pc::TextCell>& cells;
  int columns, rows;

  void Put(int row, int column, uint8_t character, uint8_t colour) {
    if (row < 0 || row >= rows || column < 0 || column >= columns) return;
    cells[size_t(row) * size_t(columns) + size_t(column)] = {character, colour};
  }
  void Line(int row, int column, uint8_t character, uint8_t colour, int length) {
    for (int i = 0; i < length; ++i) Put(row, column + i, character, colour);
  }
  void Column(int row, int column, uint8_t character, uint8_t colour, int length) {
    for (int i = 0; i < length; ++i) Put(row + i, column, character, colour);
  }
  // At most `width` characters of `text`, and none past the right edge.
  void Text(int row, int column, const std::string& text, uint8_t colour, int width) {
    for (int i = 0; i < int(text.size()) && i < width && column + i < columns; ++i) {
      Put(row, column + i, uint8_t(text[size_t(i)]), colour);
    }
  }
};

// A line of the screen filled with `colour`, `text` centred on it.
void DrawBarLine(Canvas& c, int row, uint8_t colour, const std::string& text) {
  c.Line(row, 0, ' ', colour, c.columns);
  const int width = int(text.size()) < c.columns ? int(text.size()) : c.columns;
  c.Text(row, (c.columns - width) / 2, text, colour, width);
}

void DrawHelpLine(Canvas& c) {
  const int row = c.rows - 1;
  c.Line(row, 0, ' ', kBarsColour, c.columns);
  c.Put(row, 1, kUpArrow, kBarsColour);
  c.Put(row, 2, kDownArrow, kBarsColour);
  c.Text(row, 3, " Move   Home/End First/Last   Enter Select   Esc Cancel", kBarsColour, c.columns);
}

bool SetupKeyOf(pc::TextKey key, SetupKey& out) {
  switch (key) {
    case pc::TextKey::kUp:
      out = SetupKey::kUp;
      return true;
    case pc::TextKey::kDown:
      out = SetupKey::kDown;
      return true;
    case pc::TextKey::kHome:
      out = SetupKey::kHome;
      return true;
    case pc::TextKey::kEnd:
      out = SetupKey::kEnd;
      return true;
    case pc::TextKey::kEnter:
      out = SetupKey::kEnter;
      return true;
    case pc::TextKey::kEscape:
      out = SetupKey::kEscape;
      return true;
    case pc::TextKey::kEndOfInput:
      out = SetupKey::kEndOfInput;
      return true;
    case pc::TextKey::kNone:
    case pc::TextKey::kResize:
      return false;
  }
  return false;
}

void RunMenus(SoundSetup& setup, bool shown) {
  std::vector<pc::TextCell> cells;
  bool redraw = true;
  while (setup.outcome == SetupOutcome::kRunning) {
    pc::PollQuit();
    if (shown && redraw) {
      int columns = 0, rows = 0;
      pc::TextMenuSize(columns, rows);
      LayOutSetupScreen(setup, columns, rows, cells);
      pc::DrawTextMenu(cells.data(), columns, rows);
    }
    redraw = false;
    const pc::TextKey key = pc::ReadTextMenuKey();
    SetupKey setupKey;
    if (key == pc::TextKey::kResize) {
      redraw = true;
    } else if (SetupKeyOf(key, setupKey)) {
      ApplySetupKey(setup, setupKey);
      redraw = true;
    }
  }
  pc::PollQuit();  // a signal that came with the last key ends the program here
}

}  // namespace

void LayOutSetupScreen(const SoundSetup& setup, int columns, int rows,
                       std::vector<pc::TextCell>& cells) {
  if (columns < 0) columns = 0;
  if (rows < 0) rows = 0;
  cells.assign(size_t(columns) * size_t(rows), pc::TextCell{' ', kScreenColour});
  Canvas c{cells, columns, rows};
  std::vector<std::string> entries = SetupMenuEntries(setup);
  for (std::string& e : entries) e = pc::Utf8ToCp437(e);
  const std::string caption = std::string(" ") + SetupMenuCaption(setup.menu) + " ";

  DrawBarLine(c, 0, kBarsColour, kSetupTitle);

  // The framed box, centred between the two bars, with a shadow.
  int inner = int(caption.size()) + 4;
  for (const std::string& e : entries)
    inner = int(e.size()) + 6 > inner ? int(e.size()) + 6 : inner;
  if (inner > columns - 6) inner = columns - 6;
  if (inner < 4) inner = 4;
  const int width = inner + 2;
  // Between the two bars; a list taller than that scrolls with the bar.
  const int room = rows - 2;
  const int count = int(entries.size());
  int shown = count < room - 4 ? count : room - 4;
  if (shown < 1) shown = 1;
  int first = setup.bar - shown + 1;
  if (first < 0) first = 0;
  const int height = shown + 4;
  const int left = (columns - width) / 2;
  const int top = 1 + (room > height ? (room - height) / 2 : 0);

  for (int y = top + 1; y <= top + height && y < rows - 1; ++y)
    c.Line(y, left + width, ' ', kShadowColour, 2);
  if (top + height < rows - 1) c.Line(top + height, left + 2, ' ', kShadowColour, width);

  for (int y = top; y < top + height; ++y) c.Line(y, left, ' ', kBoxColour, width);
  c.Put(top, left, kTopLeft, kBoxColour);
  c.Line(top, left + 1, kHorizontal, kBoxColour, inner);
  c.Put(top, left + width - 1, kTopRight, kBoxColour);
  c.Column(top + 1, left, kVertical, kBoxColour, height - 2);
  c.Column(top + 1, left + width - 1, kVertical, kBoxColour, height - 2);
  c.Put(top + height - 1, left, kBottomLeft, kBoxColour);
  c.Line(top + height - 1, left + 1, kHorizontal, kBoxColour, inner);
  c.Put(top + height - 1, left + width - 1, kBottomRight, kBoxColour);
  const int captionWidth = int(caption.size()) < inner ? int(caption.size()) : inner;
  c.Text(top, left + 1 + (inner - captionWidth) / 2, caption, kBoxColour, captionWidth);
  if (first > 0) c.Put(top + 1, left + width - 3, kUpArrow, kBoxColour);
  if (first + shown < count) c.Put(top + height - 2, left + width - 3, kDownArrow, kBoxColour);

  for (int i = first; i < first + shown && i < count; ++i) {
    const int row = top + 2 + i - first;
    const bool highlighted = i == setup.bar;
    const uint8_t colour = highlighted ? kBarColour : kEntryColour;
    if (highlighted) c.Line(row, left + 2, ' ', colour, inner - 2);
    c.Text(row, left + 3, entries[size_t(i)], colour, inner - 4);
  }
  // The help line goes last: on a very small screen it stays readable.
  DrawHelpLine(c);
}

void RunSoundSetupMenus(SoundSetup& setup) {
  const bool shown = pc::OpenTextMenus();
  try {
    RunMenus(setup, shown);
  } catch (...) {
    pc::CloseTextMenus();
    throw;
  }
  pc::CloseTextMenus();
}

uint16_t RunSoundSetup() {
  std::vector<std::string> outputs;
  const int outputCount = pc::AudioOutputCount();
  for (int i = 0; i < outputCount; ++i) outputs.push_back(pc::AudioOutputName(i));
  SoundSetup setup;
  BeginSoundSetup(setup, soundConfig, std::move(outputs), pc::AudioOutputAvailable());
  RunSoundSetupMenus(setup);
  if (setup.outcome != SetupOutcome::kConfirmed) return 0;
  soundConfig = setup.choices;
  return 1;
}

}  // namespace soundkit
