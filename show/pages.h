// The invitation's shape: how many pages of how many lines. The show and the
// text converter (tools/textpages) both take it from here.
#pragma once

namespace show {

constexpr int kPageCount = 5;
constexpr int kLinesPerPage = 8;

}  // namespace show
