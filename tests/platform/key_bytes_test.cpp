/*
 * Feeds bytes to the key decoder and compares the keys that come out, first with the bare decoder
 * and then with a queue that takes the same byte, pause and end steps. The decoder keeps state
 * between calls, so one object must see an input whole and in order. An ESC stays undecided until
 * a later byte, a pause or the end settles it, which is why a single step may give no key or two.
 */
#include "platform/key_bytes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace platform {
namespace {

using K = TextKey;

// Reads only the first `count` entries of `key`; a step that finished no key has a count of 0 and
// adds nothing.
void Append(std::vector<TextKey>& keys, const DecodedKeys& out) {
  for (int i = 0; i < out.count; ++i) keys.push_back(out.key[i]);
}

// With `ended` false, an ESC still waiting after the last byte is simply missing from the result.
std::vector<TextKey> DecodeAll(const std::string& bytes, bool ended) {
  KeyByteDecoder decoder;
  std::vector<TextKey> keys;
  for (char c : bytes) Append(keys, DecodeKeyByte(decoder, uint8_t(c)));
  if (ended) Append(keys, DecodeKeyEnd(decoder));
  return keys;
}

TEST(KeyByteDecoder, BytesBecomeKeys) {
  const struct {
    const char* bytes;
    std::vector<TextKey> keys;
  } cases[] = {
      {"\r", {K::kEnter}},
      {"\n", {K::kEnter}},
      {"\r\n", {K::kEnter}},
      {"\n\r\r", {K::kEnter, K::kEnter, K::kEnter}},
      {"\x1b[A\x1b[B\x1bOA\x1bOB", {K::kUp, K::kDown, K::kUp, K::kDown}},
      {"\x1b[H\x1b[F\x1bOH\x1bOF", {K::kHome, K::kEnd, K::kHome, K::kEnd}},
      {"\x1b[1~\x1b[4~\x1b[7~\x1b[8~\x1b[5~\x1b[6~",
       {K::kHome, K::kEnd, K::kHome, K::kEnd, K::kHome, K::kEnd}},
      {"\x1b[1;5B", {K::kDown}},  // with a modifier
      {"\x1b\x1b[B", {K::kEscape, K::kDown}},
      {"\x1b\r", {K::kEscape, K::kEnter}},
      {"\x1bq\n", {K::kEscape, K::kEnter}},
      {"ab 3\t\x7f", {}},
      {"\x1b[C\x1b[D\x1b[2~\x1b[15~", {}},  // keys the menus do not use
      {"\x1b[12\r", {K::kEnter}},           // a broken sequence is dropped
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
    EXPECT_EQ(DecodeAll(c.bytes, false), c.keys);
    // No case stops on a waiting ESC, so ending the input must add exactly one key.
    std::vector<TextKey> ended = c.keys;
    ended.push_back(K::kEndOfInput);
    EXPECT_EQ(DecodeAll(c.bytes, true), ended);
  }
}

TEST(KeyByteDecoder, LoneEscapeAtEndOrPause) {
  EXPECT_EQ(DecodeAll("\x1b", false), std::vector<TextKey>{});
  EXPECT_EQ(DecodeAll("\x1b", true), (std::vector<TextKey>{K::kEscape, K::kEndOfInput}));
  EXPECT_EQ(DecodeAll("", true), std::vector<TextKey>{K::kEndOfInput});

  // A pause with nothing waiting gives no key. A pause after ESC releases kEscape, so the '[' and
  // 'B' that follow no longer form kDown.
  KeyByteDecoder decoder;
  std::vector<TextKey> keys;
  Append(keys, DecodeKeyPause(decoder));
  Append(keys, DecodeKeyByte(decoder, 0x1b));
  Append(keys, DecodeKeyPause(decoder));
  Append(keys, DecodeKeyByte(decoder, '['));  // after the pause: plain bytes
  Append(keys, DecodeKeyByte(decoder, 'B'));
  Append(keys, DecodeKeyByte(decoder, '\r'));
  EXPECT_EQ(keys, (std::vector<TextKey>{K::kEscape, K::kEnter}));
}

// The queue hands out both keys of one step in order, waits while it has
// none, and after the end gives the waiting Esc, then kEndOfInput for good.
TEST(KeyByteQueue, HandsOutEveryKeyThenTheEnd) {
  KeyByteQueue queue;
  TextKey key = K::kNone;
  EXPECT_FALSE(NextQueuedKey(queue, key));
  // The return value counts the keys this step added: 0 while the ESC waits.
  EXPECT_EQ(QueueKeyByte(queue, 0x1b), 0);
  EXPECT_FALSE(NextQueuedKey(queue, key));
  EXPECT_EQ(QueueKeyByte(queue, 0x1b), 1);  // the first ESC was a lone one
  ASSERT_TRUE(NextQueuedKey(queue, key));
  EXPECT_EQ(key, K::kEscape);
  // The second ESC was still waiting, so this byte settles it and adds its own key: kEscape, then
  // kEnter.
  EXPECT_EQ(QueueKeyByte(queue, '\r'), 2);
  ASSERT_TRUE(NextQueuedKey(queue, key));
  EXPECT_EQ(key, K::kEscape);
  ASSERT_TRUE(NextQueuedKey(queue, key));
  EXPECT_EQ(key, K::kEnter);
  EXPECT_FALSE(NextQueuedKey(queue, key));
  QueueKeyByte(queue, 0x1b);
  QueueKeyPause(queue);
  ASSERT_TRUE(NextQueuedKey(queue, key));
  EXPECT_EQ(key, K::kEscape);
  QueueKeyByte(queue, 0x1b);
  QueueKeyEnd(queue);
  ASSERT_TRUE(NextQueuedKey(queue, key));
  EXPECT_EQ(key, K::kEscape);
  // Reading the end does not use it up, so a second read must succeed too.
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(NextQueuedKey(queue, key));
    EXPECT_EQ(key, K::kEndOfInput);
  }
}

}  // namespace
}  // namespace platform
