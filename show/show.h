// Everything drawn in the 320x200 mode: the main show loop and its exit
// transition, the wave table, the font and the text pages.
#pragma once

namespace show {

// Fills the sine table; call once before RunShow.
void BuildSineTable();

// Runs the show until Esc, then the exit transition.
void RunShow();

}  // namespace show
