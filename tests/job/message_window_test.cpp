// _OKNO_ and OKNO on the memory console: geometry, colours, waits and what
// is put back afterwards.
#include "job/message_window.hpp"

#include <gtest/gtest.h>

#include "console/colour.hpp"
#include "console/screen.hpp"
#include "job_fixture.hpp"

namespace jq {
namespace {

using test::attribute_at;
using test::row_text;

class MessageWindowTest : public test::JobTest {
 protected:
  // Something on the screen that the window must put back.
  void fill_background() {
    SETCOLOR("GR/B");
    for (int row = 14; row <= 21; ++row) DISPOUTAT(row, 25, std::string(55, static_cast<char>('a' + row - 14)));
    SETCOLOR("");
    SETPOS(3, 7);
  }
  // A key that arrives while the window waits (the job's statements look
  // at the keyboard too, so a key typed earlier is read before anything is
  // drawn).
  void key_during_wait(int code) { device_->play_when_waiting(code); }
  // The screen as the console showed it when the n-th key was read.
  const ScreenBuffer& at_key(std::size_t n) { return record_->shown_at_key.at(n); }
};

TEST_F(MessageWindowTest, TextColumnCentresInTheWindow) {
  const std::pair<std::size_t, int> cases[] = {{24, 39}, {41, 31}, {42, 31}, {43, 30}, {0, 51}, {1, 51}, {3, 50}};
  for (auto [length, column] : cases) EXPECT_EQ(window_text_column(length), column) << length;
}

TEST_F(MessageWindowTest, TheJobsWindowShowsAlarmColoursAndPutsEverythingBack) {
  fill_background();
  const Item colours_before = SETCOLOR();
  const std::string before = SAVESCREEN(0, 0, 24, 79).as_string();
  key_during_wait('k');
  _OKNO_(args("Zmienielem    17 pozycji", 5));

  const ScreenBuffer& shown = at_key(0);
  EXPECT_EQ(row_text(shown, 15, 30, 72), "\xC9" + std::string(41, '\xCD') + "\xBB");
  EXPECT_EQ(row_text(shown, 16, 30, 72), "\xBA" + std::string(41, ' ') + "\xBA");
  EXPECT_EQ(row_text(shown, 17, 30, 72), "\xBA        Zmienielem    17 pozycji         \xBA");
  EXPECT_EQ(row_text(shown, 19, 30, 72), "\xC8" + std::string(41, '\xCD') + "\xBC");
  EXPECT_EQ(attribute_at(shown, 15, 30), 0x4F);  // bright white on red
  EXPECT_EQ(attribute_at(shown, 19, 72), 0x4F);
  EXPECT_EQ(attribute_at(shown, 17, 39), 0x0C);                  // bright red on black
  EXPECT_EQ(attribute_at(shown, 16, 31), 0x07);                  // the inside stays white on black
  EXPECT_EQ(row_text(shown, 20, 30, 72), std::string(43, 'g'));  // row 20 is saved, not drawn

  EXPECT_EQ(SAVESCREEN(0, 0, 24, 79).as_string(), before);
  EXPECT_EQ(SETCOLOR().as_string(), colours_before.as_string());
  EXPECT_EQ(ROW().as_int64(), 3);
  EXPECT_EQ(COL().as_int64(), 7);
  EXPECT_EQ(keys_left(), 0);  // the key that closed it was consumed
}

TEST_F(MessageWindowTest, ArgumentCountAndWaitChooseColoursWaitingAndRestoring) {
  struct Case {
    std::vector<Item> arguments;
    std::uint8_t frame;
    std::uint8_t text;
    bool waits_and_restores;
  };
  const std::vector<Case> cases = {
      {{Item("abc")}, 0x70, 0x0F, true},           {{Item("abc"), Item(1)}, 0x70, 0x0F, true},
      {{Item("abc"), Item(2)}, 0x4F, 0x0C, true},  {{Item("abc"), Item(0)}, 0x4F, 0x0E, true},
      {{Item("abc"), Item(-3)}, 0x4F, 0x0C, true}, {{Item("abc"), Item("...")}, 0x70, 0x0F, false},
      {{Item("abc"), Item()}, 0x70, 0x0F, false},  {{Item("abc"), Item(5), Item(1)}, 0x70, 0x0F, false},
  };
  for (const Case& c : cases) {
    SETPOS(2, 2);
    SCROLL();
    key_during_wait('k');
    _OKNO_(c.arguments);
    const bool key_read = !record_->shown_at_key.empty();
    const ScreenBuffer& drawn = key_read ? record_->shown_at_key.back() : record_->shown;
    SCOPED_TRACE(c.arguments.size());
    EXPECT_EQ(attribute_at(drawn, 15, 30), c.frame);
    EXPECT_EQ(attribute_at(drawn, 17, 50), c.text);
    EXPECT_EQ(row_text(drawn, 17, 50, 52), "abc");
    if (c.waits_and_restores) {
      EXPECT_EQ(keys_left(), 0) << "the wait consumed the key";
      EXPECT_EQ(row_text(screen(), 15, 30, 72), std::string(43, ' ')) << "the area is restored";
    } else {
      EXPECT_EQ(INKEY(args(1)).as_int64(), 'k') << "no wait: the key is still to come";
      EXPECT_EQ(row_text(screen(), 17, 50, 52), "abc") << "the window stays";
    }
    EXPECT_EQ(ROW().as_int64(), 2);
    EXPECT_EQ(COL().as_int64(), 2);
    record_->shown_at_key.clear();
  }
}

TEST_F(MessageWindowTest, AKeyTypedBeforehandEndsATimedWaitAtOnce) {
  device_->play('a');
  device_->play('b');
  _OKNO_(args("abc", 5));
  EXPECT_EQ(INKEY({}).as_int64(), 'b');
}

TEST_F(MessageWindowTest, ALongTextRunsOverTheFrameAndIsCutAtTheEdge) {
  const std::string text(60, 'z');
  _OKNO_(args(text, "..."));
  // Column (41 - 60) / 2 + 31 = 22: over the frame, cut at column 79.
  EXPECT_EQ(row_text(screen(), 17, 22, 79), std::string(58, 'z'));
  EXPECT_EQ(row_text(screen(), 17, 21, 21), " ");
}

struct QuestionCase {
  std::vector<Item> arguments;
  std::vector<int> keys;
  bool expected;
  int keys_left;
};

TEST_F(MessageWindowTest, OknoAnswers) {
  const std::vector<QuestionCase> cases = {
      {{Item("Usunac?"), Item("T")}, {13}, true, 0},
      {{Item("Usunac?"), Item("T")}, {'n'}, false, 0},
      {{Item("Usunac?"), Item("T")}, {'x', 'N'}, false, 0},
      {{Item("Usunac?"), Item("N")}, {'t'}, true, 0},
      {{Item("Usunac?"), Item("")}, {13, 'T'}, true, 0},
      {{Item("Usunac?")}, {13, 13, 'n'}, false, 0},
      {{Item("Usunac?"), Item("Tak")}, {13}, true, 0},
      {{Item("Usunac?"), Item("N"), Item("T")}, {'n'}, true, 1},  // answered without asking
      {{Item("Usunac?"), Item("N"), Item("N")}, {13}, false, 0},
  };
  for (const QuestionCase& c : cases) {
    for (int key : c.keys) device_->play(key);
    EXPECT_EQ(OKNO(c.arguments).as_logical(), c.expected) << c.arguments[0].as_string();
    EXPECT_EQ(keys_left(), c.keys_left);
  }
}

TEST_F(MessageWindowTest, OknoWithoutAKeyboardTakesItsDefaultAnswerOrNo) {
  // No terminal: INKEY(0) returns at once and no key ever comes, so a
  // question that waited for one would spin for ever.
  device_->set_keyboard_present(false);
  const std::vector<std::pair<std::vector<Item>, bool>> cases = {
      {{Item("Usunac?"), Item("T")}, true},
      {{Item("Usunac?"), Item("Tak")}, true},
      {{Item("Usunac?"), Item("N")}, false},
      {{Item("Usunac?"), Item("")}, false},
      {{Item("Usunac?")}, false},
  };
  for (const auto& [arguments, expected] : cases) {
    EXPECT_EQ(OKNO(arguments).as_logical(), expected) << arguments.size();
  }
}

TEST_F(MessageWindowTest, OknoDrawsQuestionPromptAndAnswer) {
  fill_background();
  const std::string before = SAVESCREEN(0, 0, 24, 79).as_string();
  SETCURSOR(0);
  key_during_wait(13);
  EXPECT_TRUE(OKNO(args("Czy dodac pozycje?", "T")).as_logical());
  const ScreenBuffer& asked = record_->shown_at_key.at(0);
  EXPECT_EQ(row_text(asked, 17, 42, 59), "Czy dodac pozycje?");
  EXPECT_EQ(attribute_at(asked, 17, 42), 0x0E);  // the notice colour for CZY DODAC
  EXPECT_EQ(attribute_at(asked, 15, 30), 0x70);
  EXPECT_EQ(row_text(asked, 18, 37, 65), "\xDA" + std::string(27, '\xC4') + "\xBF");
  EXPECT_EQ(row_text(asked, 20, 37, 65), "\xC0" + std::string(27, '\xC4') + "\xD9");
  EXPECT_EQ(row_text(asked, 19, 38, 53), "      [T/N]  ? T");
  EXPECT_EQ(attribute_at(asked, 19, 53), 0x4F);
  EXPECT_EQ(attribute_at(asked, 19, 38), 0x07);
  EXPECT_EQ(SAVESCREEN(0, 0, 24, 79).as_string(), before);
  EXPECT_EQ(SETCURSOR().as_int64(), 1);  // OKNO leaves the cursor visible
  EXPECT_EQ(ROW().as_int64(), 3);
  EXPECT_EQ(COL().as_int64(), 7);
}

TEST_F(MessageWindowTest, QuestionsNotAboutAddingUseThePlainColour) {
  key_during_wait('n');
  OKNO(args("czy DODAC", "N"));
  EXPECT_EQ(attribute_at(record_->shown_at_key.at(0), 17, 47), 0x0E);
  key_during_wait('n');
  OKNO(args("Czy usunac", "N"));
  EXPECT_EQ(attribute_at(record_->shown_at_key.at(1), 17, 46), 0x0F);
}

}  // namespace
}  // namespace jq
