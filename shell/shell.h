// The program's main sequence: music start, memory budget, the buffers, the
// display modes, the show, and the shutdown with the credit lines.
#pragma once

#include "platform/options.h"

namespace shell {

// Checks for 32000 free bytes (else ends with the memory message), takes
// fontSheet and decodes the font picture into it.
void AllocateFontSheet();

// Gives fontSheet back to the heap.
void FreeFontSheet();

// Runs start-up, show and shutdown. Returns after a normal end (exit code 0);
// every other end leaves through pc::EndProgram.
void RunProgram();

// The whole program with `options`: starts the platform, runs the program,
// makes sure the music is stopped, shuts the platform down. Returns the exit
// code (2 when the platform refuses the options).
int RunWithOptions(const platform::PlatformOptions& options);

}  // namespace shell
