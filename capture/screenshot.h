// The window's F12 screenshot, one writer for every window: the frame on
// screen as an indexed PNG named by the time, with its frame number (a
// "Frame" text) and the screen's pixel aspect, and one line on standard
// error saying where it went.
#pragma once

#include <string>

namespace capture {

// Where screenshots go without --screenshot-dir: the user's pictures
// folder, else the program's data folder's "screenshots" (created when the
// first screenshot is taken); empty when there is neither.
std::string DefaultScreenshotFolder();

// Writes the frame on screen into `folder` and says so on standard error,
// "screenshot: PATH (frame N)", or why it could not. With `makeFolder` (the
// default folder) the folder is made first when missing; a folder the user
// named is taken as it is.
void TakeScreenshot(const std::string& folder, bool makeFolder);

}  // namespace capture
