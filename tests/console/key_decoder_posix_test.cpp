// The terminal key decoder, from raw byte sequences as xterm, tmux and the
// Linux console send them to the key codes the console gives.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/key_table.hpp"
#include "console/posix/charset.hpp"
#include "console/posix/key_decoder.hpp"

namespace jq {
namespace {

InputCharset utf8_cp852() { return make_terminal_charset(kConsoleCodePage, "UTF-8").input; }

// All codes the bytes give once the Escape pause is over.
std::vector<int> decode(std::string_view bytes, const InputCharset& charset = utf8_cp852()) {
  KeyDecoder decoder(charset);
  decoder.feed(bytes, 1000);
  std::vector<int> codes;
  while (auto event = decoder.next(1000 + KeyDecoder::kEscapeWaitMs)) {
    codes.push_back(event->kind == InputEvent::Kind::key ? event->code : -10000);
  }
  return codes;
}

// A case whose bytes give no key at all.
constexpr int kNoKey = 100000;

struct SequenceCase {
  const char* what;
  std::string bytes;
  int code;
};

const SequenceCase kSequences[] = {
    // Characters and control keys.
    {"T", "T", 84},
    {"t", "t", 116},
    {"N", "N", 78},
    {"n", "n", 110},
    {"space", " ", 32},
    {"Enter", "\r", 13},
    {"Ctrl+Enter", "\n", 10},
    {"Tab", "\t", 9},
    {"Backspace DEL", "\x7f", 8},
    {"Backspace BS", "\x08", 8},
    {"Ctrl+C", "\x03", 3},
    {"Ctrl+A", "\x01", 1},
    {"Ctrl+T", "\x14", 20},
    {"Ctrl+Z", "\x1a", 26},
    {"Ctrl+\\", "\x1c", 28},
    {"Ctrl+Space", std::string(1, '\0'), 32},
    {"Escape alone", "\x1b", 27},
    // xterm / tmux cursor keys, normal and application mode.
    {"Up", "\x1b[A", 5},
    {"Down", "\x1b[B", 24},
    {"Right", "\x1b[C", 4},
    {"Left", "\x1b[D", 19},
    {"Up SS3", "\x1bOA", 5},
    {"Left SS3", "\x1bOD", 19},
    {"Home", "\x1b[H", 1},
    {"End", "\x1b[F", 6},
    {"Home SS3", "\x1bOH", 1},
    {"End SS3", "\x1bOF", 6},
    // Editing keys: xterm, and tmux/screen/Linux console numbering.
    {"Insert", "\x1b[2~", 22},
    {"Delete", "\x1b[3~", 7},
    {"Page Up", "\x1b[5~", 18},
    {"Page Down", "\x1b[6~", 3},
    {"Home 1~", "\x1b[1~", 1},
    {"End 4~", "\x1b[4~", 6},
    {"Home 7~", "\x1b[7~", 1},
    {"End 8~", "\x1b[8~", 6},
    // Function keys.
    {"F1 SS3", "\x1bOP", 28},
    {"F2 SS3", "\x1bOQ", -1},
    {"F3 SS3", "\x1bOR", -2},
    {"F4 SS3", "\x1bOS", -3},
    {"F1 11~", "\x1b[11~", 28},
    {"F4 14~", "\x1b[14~", -3},
    {"F5", "\x1b[15~", -4},
    {"F6", "\x1b[17~", -5},
    {"F7", "\x1b[18~", -6},
    {"F8", "\x1b[19~", -7},
    {"F9", "\x1b[20~", -8},
    {"F10", "\x1b[21~", -9},
    {"F11", "\x1b[23~", -40},
    {"F12", "\x1b[24~", -41},
    {"F1 Linux", "\x1b[[A", 28},
    {"F3 Linux", "\x1b[[C", -2},
    {"F5 Linux", "\x1b[[E", -4},
    // xterm modifiers.
    {"Shift+Up", "\x1b[1;2A", 425},
    {"Alt+Up", "\x1b[1;3A", 408},
    {"Ctrl+Up", "\x1b[1;5A", 397},
    {"Ctrl+Left", "\x1b[1;5D", 26},
    {"Ctrl+Right", "\x1b[1;5C", 2},
    {"Shift+Ctrl+Up", "\x1b[1;6A", 5},
    {"Ctrl+Home", "\x1b[1;5H", 29},
    {"Shift+End", "\x1b[1;2F", 431},
    {"Ctrl+Page Down", "\x1b[6;5~", 30},
    {"Alt+Delete", "\x1b[3;3~", 419},
    {"Shift+Insert", "\x1b[2;2~", 428},
    {"Meta+Left", "\x1b[1;9D", 411},
    {"Shift+F1", "\x1b[1;2P", -10},
    {"Ctrl+F1", "\x1b[1;5P", -20},
    {"Alt+F1", "\x1b[1;3P", -30},
    {"Ctrl+F3", "\x1b[1;5R", -22},
    {"Shift+F5", "\x1b[15;2~", -14},
    {"Ctrl+F12", "\x1b[24;5~", -45},
    {"Alt+F12", "\x1b[24;3~", -47},
    {"Shift+F12", "\x1b[24;2~", -43},
    {"Shift+F1 SS3", "\x1bO2P", -10},
    {"Shift+Tab", "\x1b[Z", 271},
    {"Shift+Ctrl+Tab", "\x1b[1;6Z", 423},
    // Alt as an Escape prefix.
    {"Alt+C",
     "\x1b"
     "c",
     302},
    {"Alt+Shift+C",
     "\x1b"
     "C",
     302},
    {"Alt+D",
     "\x1b"
     "d",
     288},
    {"Alt+X", "\x1bx", 301},
    {"Alt+1",
     "\x1b"
     "1",
     376},
    {"Alt+-", "\x1b-", 386},
    {"Alt+Backspace", "\x1b\x7f", 270},
    {"Alt+Enter", "\x1b\r", 284},
    {"Alt+Tab", "\x1b\t", 421},
    {"Alt+Escape", "\x1b\x1b", 257},
    {"Alt+Up rxvt", "\x1b\x1b[A", 408},
    {"Alt+F1 rxvt", "\x1b\x1bOP", -30},
    {"Alt+[ alone", "\x1b[", 282},
    {"Alt+O alone", "\x1bO", 280},
    // Keypad in application mode.
    {"keypad *", "\x1bOj", 42},
    {"keypad +", "\x1bOk", 43},
    {"keypad -", "\x1bOm", 45},
    {"keypad /", "\x1bOo", 47},
    {"keypad Enter", "\x1bOM", 13},
    // Keys reported by code (modifyOtherKeys and CSI u).
    {"Ctrl+Enter CSI u", "\x1b[13;5u", 10},
    {"Alt+Enter CSI u", "\x1b[13;3u", 284},
    {"Ctrl+Tab CSI u", "\x1b[9;5u", 404},
    {"Alt+a CSI u", "\x1b[97;3u", 286},
    {"Ctrl+Backspace CSI u", "\x1b[127;5u", 127},
    {"Ctrl+a modifyOtherKeys", "\x1b[27;5;97~", 1},
    // modifyOtherKeys for the keys with a special row, as xterm and tmux
    // send them unasked: the same codes as their CSI u forms.
    {"Ctrl+Enter modifyOtherKeys", "\x1b[27;5;13~", 10},
    {"Shift+Enter modifyOtherKeys", "\x1b[27;2;13~", 434},
    {"Alt+Enter modifyOtherKeys", "\x1b[27;3;13~", 284},
    {"Ctrl+Tab modifyOtherKeys", "\x1b[27;5;9~", 404},
    {"Shift+Tab modifyOtherKeys", "\x1b[27;2;9~", 271},
    {"Shift+Ctrl+Tab modifyOtherKeys", "\x1b[27;6;9~", 423},
    {"Alt+Escape modifyOtherKeys", "\x1b[27;3;27~", 257},
    {"Shift+Enter CSI u", "\x1b[13;2u", 434},
    {"Shift+Tab CSI u", "\x1b[9;2u", 271},
    {"Shift+Ctrl+Tab CSI u", "\x1b[9;6u", 423},
    {"Alt+Escape CSI u", "\x1b[27;3u", 257},
    // Modified keys asked for with modifyOtherKeys, in both forms, as tmux
    // (CSI u) and xterm (CSI 27 ; m ; code ~) send them.
    {"Ctrl+2 CSI u", "\x1b[50;5u", 259},
    {"Ctrl+2 modifyOtherKeys", "\x1b[27;5;50~", 259},
    {"Ctrl+minus CSI u", "\x1b[45;5u", 398},
    {"Ctrl+apostrophe CSI u", "\x1b[39;5u", 7},
    {"Ctrl+8 CSI u", "\x1b[56;5u", 127},
    {"Alt+5 CSI u", "\x1b[53;3u", 380},
    {"Ctrl+Alt+a CSI u", "\x1b[97;7u", 286},
    {"Shift+Ctrl+Enter CSI u", "\x1b[13;6u", 10},
    {"Ctrl+Backspace modifyOtherKeys", "\x1b[27;5;127~", 127},
    // Shift with a letter is the capital letter.
    {"Shift+a CSI u", "\x1b[97;2u", 'A'},
    {"Shift+z modifyOtherKeys", "\x1b[27;2;122~", 'Z'},
    {"Shift+Alt+a CSI u", "\x1b[97;4u", 286},
    // Shift+Ctrl with a letter is the control character the plain byte
    // gives, whichever case the terminal names the letter in.
    {"Shift+Ctrl+a CSI u capital", "\x1b[65;6u", 1},
    {"Shift+Ctrl+a CSI u small", "\x1b[97;6u", 1},
    {"Shift+Ctrl+t modifyOtherKeys", "\x1b[27;6;84~", 20},
    {"Shift+Ctrl+z modifyOtherKeys small", "\x1b[27;6;122~", 26},
    {"Ctrl+c CSI u", "\x1b[99;5u", 3},
    // Code points above 127: the code page byte, as typed text gives it.
    {"Ctrl+a ogonek CSI u", "\x1b[261;5u", 0xA5},
    {"Alt+z dot modifyOtherKeys", "\x1b[27;3;380~", 0xBE},
    {"euro sign CSI u: not in the code page", "\x1b[8364;5u", kNoKey},
    // National characters in UTF-8, mapped back into code page 852.
    {"a ogonek", "\xc4\x85", 0xA5},
    {"z dot", "\xc5\xbc", 0xBE},
    {"O acute", "\xc3\x93", 0xE0},
    {"box corner", "\xe2\x95\x94", 0xC9},
};

TEST(KeyDecoderTest, SequencesToKeyCodes) {
  for (const SequenceCase& c : kSequences) {
    EXPECT_EQ(decode(c.bytes), c.code == kNoKey ? std::vector<int>{} : std::vector<int>{c.code}) << c.what;
  }
}

TEST(KeyDecoderTest, SeveralKeysInOneRead) {
  EXPECT_EQ(decode("ab\x1b[A\r\x1bOP\x1b"
                   "c"),
            (std::vector<int>{'a', 'b', 5, 13, 28, 302}));
  EXPECT_EQ(decode("\x1b[1;5A\x1b[1;5B"), (std::vector<int>{397, 401}));
}

TEST(KeyDecoderTest, ALoneEscapeWaitsForThePause) {
  KeyDecoder decoder(utf8_cp852());
  decoder.feed("\x1b", 1000);
  EXPECT_FALSE(decoder.next(1000));
  EXPECT_FALSE(decoder.next(1000 + KeyDecoder::kEscapeWaitMs - 1));
  ASSERT_TRUE(decoder.deadline());
  EXPECT_EQ(*decoder.deadline(), 1000 + KeyDecoder::kEscapeWaitMs);
  auto event = decoder.next(1000 + KeyDecoder::kEscapeWaitMs);
  ASSERT_TRUE(event);
  EXPECT_EQ(event->code, 27);
  EXPECT_FALSE(decoder.holding());
}

TEST(KeyDecoderTest, ASequenceSplitAcrossReadsIsJoined) {
  KeyDecoder decoder(utf8_cp852());
  decoder.feed("\x1b[", 1000);
  EXPECT_FALSE(decoder.next(1010));
  decoder.feed("1;5", 1015);
  EXPECT_FALSE(decoder.next(1020));
  decoder.feed("A", 1030);
  auto event = decoder.next(1030);
  ASSERT_TRUE(event);
  EXPECT_EQ(event->code, 397);
  decoder.feed("\xc4", 1040);  // half a UTF-8 character
  EXPECT_FALSE(decoder.next(1041));
  decoder.feed("\x85", 1042);
  EXPECT_EQ(decoder.next(1042)->code, 0xA5);
}

TEST(KeyDecoderTest, UnknownSequencesGiveNoKeyAndDoNotEatTheNext) {
  EXPECT_EQ(decode("\x1b[99~x"), std::vector<int>{'x'});
  EXPECT_EQ(decode("\x1b[?1;2cy"), std::vector<int>{'y'});    // a device attribute report
  EXPECT_EQ(decode("\x1b[200~z"), std::vector<int>{'z'});     // bracketed paste marker
  EXPECT_EQ(decode("\xe2\x82\xac!"), std::vector<int>{'!'});  // euro sign: not in code page 852
  EXPECT_EQ(decode("\x80q"), std::vector<int>{'q'});          // a stray continuation byte
}

TEST(KeyDecoderTest, SgrMouseReports) {
  KeyDecoder decoder(utf8_cp852());
  decoder.feed("\x1b[<0;36;14M\x1b[<0;36;14m\x1b[<2;5;1M\x1b[<35;10;3M\x1b[<64;1;1M", 1000);
  auto press = decoder.next(1000);
  ASSERT_TRUE(press);
  ASSERT_EQ(press->kind, InputEvent::Kind::mouse);
  EXPECT_EQ(press->mouse.button, MouseReport::Button::left);
  EXPECT_TRUE(press->mouse.press);
  EXPECT_EQ(press->mouse.row, 13);
  EXPECT_EQ(press->mouse.column, 35);
  auto release = decoder.next(1000);
  EXPECT_TRUE(release->mouse.release);
  auto right = decoder.next(1000);
  EXPECT_EQ(right->mouse.button, MouseReport::Button::right);
  EXPECT_EQ(right->mouse.row, 0);
  auto motion = decoder.next(1000);
  EXPECT_TRUE(motion->mouse.motion);
  EXPECT_FALSE(motion->mouse.press);
  EXPECT_FALSE(decoder.next(1000));  // the wheel gives nothing
}

TEST(KeyDecoderTest, SingleByteTerminals) {
  InputCharset latin2 = make_terminal_charset(kConsoleCodePage, "ISO-8859-2").input;
  ASSERT_FALSE(latin2.utf8);
  EXPECT_EQ(decode("\xb1", latin2), std::vector<int>{0xA5});  // a ogonek in ISO-8859-2
  EXPECT_EQ(decode("A", latin2), std::vector<int>{'A'});
  // A modified key names its character by code point whatever the
  // terminal's encoding is.
  EXPECT_EQ(decode("\x1b[261;3u", latin2), std::vector<int>{0xA5});
}

}  // namespace
}  // namespace jq
