// libFuzzer target for the session reader: any bytes are read as a session
// or refused with a reason; a session read is written again, and that text
// reads back to the very same text (what a replay saves is what it read).
//
//   CC=clang CXX=clang++ cmake -S . -B build-fuzz -DQUORVANE_FUZZ=ON
//   cmake --build build-fuzz --target session_fuzz
//   build-fuzz/tests/capture/session_fuzz CORPUS_DIR tests/fuzz/seeds/session
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "capture/session_file.h"
#include "pc/session.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  pc::session::Session session;
  std::string why;
  if (!capture::session::Parse(text, session, why)) {
    if (why.empty()) {
      std::fputs("a refusal without a reason\n", stderr);
      std::abort();
    }
    return 0;
  }
  const std::string formatted = capture::session::Format(session);
  pc::session::Session again;
  if (!capture::session::Parse(formatted, again, why)) {
    std::fprintf(stderr, "the written session is refused: %s\n", why.c_str());
    std::abort();
  }
  if (capture::session::Format(again) != formatted) {
    std::fputs("the written session reads back as another\n", stderr);
    std::abort();
  }
  return 0;
}
