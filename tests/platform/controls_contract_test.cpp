// What every backend's controls do for the user's mouse and keyboard, written once: the lists'
// clicks and keys, the check list's boxes, double clicks, and the fields. Each backend sends the
// gestures as its window system does (gestures.h); what only one backend shows (its pixels, its
// messages, its accessible objects) is tested in that backend's own tests.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gestures.h"
#include "platform/controls.h"

namespace {

using gestures::ContractTest;
using gestures::Key;
using platform::CheckListBox;
using platform::Control;
using platform::Form;
using platform::ListBox;
using platform::MouseState;
using platform::Point;

Point Centre(const Control& control) {
  const platform::Rect bounds = control.Bounds();
  return {bounds.width / 2, bounds.height / 2};
}

TEST_F(ContractTest, AUserClickOrKeySelectsTheRowAndRunsTheHandlerOnceReadingTheShownRow) {
  Form form;
  form.SetClientSize(300, 200);
  ListBox list(form);
  const gestures::ShownListCheck shown(list);
  list.SetBounds(10, 10, 200, 150);
  list.SetItemHeight(13);
  std::vector<int> seen;
  list.SetOnClick([&](Control* sender) {
    EXPECT_EQ(sender, &list);
    seen.push_back(list.ItemIndex());
  });
  list.AddAll({"alpha", "bravo", "charlie"});
  form.ShowCentred();

  gestures::Click(list, gestures::RowPoint(list, 1));
  EXPECT_EQ(seen, std::vector<int>{1}) << "the handler sees the new selection";
  EXPECT_EQ(list.ItemIndex(), 1);
  gestures::Click(list, gestures::RowPoint(list, 1));  // the same row again runs it again
  gestures::Press(list, Key::Down);
  EXPECT_EQ(seen, (std::vector<int>{1, 1, 2}));
  EXPECT_EQ(list.ItemIndex(), 2);

  // Below the last row there is nothing to click; at the end the key moves nothing.
  gestures::Click(list, gestures::BelowTheRows(list));
  gestures::Press(list, Key::Down);
  EXPECT_EQ(seen, (std::vector<int>{1, 1, 2}));
  EXPECT_EQ(list.ItemIndex(), 2);
  EXPECT_EQ(gestures::ShownSelection(list), 2);

  // A selection made in code runs nothing.
  list.SetItemIndex(0);
  EXPECT_EQ(seen.size(), 3u);
  EXPECT_EQ(gestures::ShownSelection(list), 0);

  list.ClickItem(1);
  EXPECT_EQ(seen, (std::vector<int>{1, 1, 2, 1}));
  gestures::ExpectShown(list);

  list.SetEnabled(false);
  EXPECT_FALSE(gestures::ShownEnabled(list));
  EXPECT_EQ(shown.Problems(), std::vector<std::string>{});
}

TEST_F(ContractTest, ACheckListTogglesItsBoxesByMouseAndSpaceAndKeepsThemWithTheirItems) {
  Form form;
  form.SetClientSize(300, 200);
  CheckListBox checks(form);
  const gestures::ShownListCheck shown(checks);
  checks.SetBounds(10, 10, 150, 100);
  checks.SetItemHeight(13);
  checks.AddAll({"Hero", "Mage", "Rogue"});
  int clicks = 0;
  checks.SetOnClick([&](Control*) { ++clicks; });
  const auto marks = [&checks] {
    std::vector<bool> checked;
    for (int i = 0; i < checks.Count(); ++i) checked.push_back(checks.Checked(i));
    return checked;
  };
  form.ShowCentred();

  gestures::Click(checks, gestures::CheckPoint(checks, 1));
  EXPECT_TRUE(checks.Checked(1));
  EXPECT_EQ(gestures::ShownChecks(checks), (std::vector<bool>{false, true, false}));
  gestures::Click(checks, gestures::RowPoint(checks, 0));  // on the text: selects, no toggle
  EXPECT_FALSE(checks.Checked(0));
  EXPECT_EQ(checks.ItemIndex(), 0);
  gestures::Press(checks, Key::Space);
  EXPECT_TRUE(checks.Checked(0));
  EXPECT_EQ(clicks, 2);

  // A second click on a box takes its mark away again.
  gestures::Click(checks, gestures::CheckPoint(checks, 2));
  EXPECT_EQ(marks(), (std::vector<bool>{true, true, true}));
  gestures::Click(checks, gestures::CheckPoint(checks, 2));
  EXPECT_EQ(marks(), (std::vector<bool>{true, true, false}));
  EXPECT_EQ(gestures::ShownChecks(checks), marks());
  // Set in code, the box shows it at once.
  checks.SetChecked(0, false);
  EXPECT_EQ(gestures::ShownChecks(checks), (std::vector<bool>{false, true, false}));

  checks.Delete(0);
  EXPECT_TRUE(checks.Checked(0));  // "Mage" keeps its mark
  checks.Clear();
  checks.Add("Hero");
  EXPECT_FALSE(checks.Checked(0));
  EXPECT_EQ(shown.Problems(), std::vector<std::string>{});
}

// A double click is one click, as on the program's original platform: the label that toggles
// the check box ("Auto backup on Mod Activate") toggles it once, and a picture or a plate runs
// its handler once (also where a caption shows on the plate). A click after it is a click again.
TEST_F(ContractTest, ADoubleClickOnALabelPictureOrPlateRunsTheClickHandlerOnce) {
  Form form;
  form.SetClientSize(400, 200);
  platform::Label label(form);
  label.SetBounds(20, 10, 142, 13);
  label.SetCaption("Auto backup on Mod Activate");
  platform::CheckBox box(form);
  box.SetBounds(5, 10, 13, 14);
  platform::Picture picture(form);
  picture.SetBounds(10, 40, 100, 30);
  picture.SetPicture("logo.bgra");
  platform::Plate plate(form, platform::Plate::Size::Large);
  plate.SetBounds(10, 80, 260, 26);
  platform::PlateLabel on_plate(form);
  on_plate.SetBounds(80, 84, 40, 16);
  on_plate.SetCaption("Exit");
  platform::PlateLabel caption(form);
  caption.SetBounds(120, 120, 40, 16);
  caption.SetCaption("Exit");
  int pictures = 0, plates = 0, captions = 0;
  label.SetOnClick([&](Control*) { box.SetChecked(!box.Checked()); });
  picture.SetOnClick([&](Control*) { ++pictures; });
  plate.SetOnClick([&](Control*) { ++plates; });
  on_plate.SetOnClick([&](Control*) { ++plates; });
  caption.SetOnClick([&](Control*) { ++captions; });
  form.ShowCentred();

  for (int way = 0; way < gestures::DoubleClickWays(); ++way) {
    SCOPED_TRACE(way);
    box.SetChecked(false);
    pictures = plates = captions = 0;
    gestures::DoubleClick(label, Centre(label), way);
    EXPECT_TRUE(box.Checked()) << "toggled once";
    gestures::DoubleClick(picture, Centre(picture), way);
    gestures::DoubleClick(plate, Point{5, 5}, way);
    gestures::DoubleClick(caption, Centre(caption), way);
    EXPECT_EQ(pictures, 1);
    EXPECT_EQ(plates, 1);
    EXPECT_EQ(captions, 1);
    gestures::DoubleClick(plate, Point{75, 8}, way);  // where the caption on it shows
    EXPECT_EQ(plates, 2);
    gestures::Click(label, Centre(label));
    EXPECT_FALSE(box.Checked()) << "a single click toggles once";
    gestures::Click(plate, Point{5, 5});
    EXPECT_EQ(plates, 3);
  }
  form.SetVisible(false);
}

TEST_F(ContractTest, AFieldKeepsWhatIsTypedOrSetAndHandsMouseMovesWithTheShiftState) {
  Form form;
  form.SetClientSize(300, 100);
  platform::LabelledEdit path(form), shown(form);
  path.SetBounds(80, 10, 200, 21);
  path.SetLabel("Exe-file Path", platform::LabelledEdit::LabelPosition::Left, 8);
  shown.SetBounds(10, 50, 200, 21);
  shown.SetReadOnly(true);
  shown.SetText("UNKNOWN");
  struct Move {
    Control* sender;
    int shift, x, y;
  };
  std::vector<Move> moves;
  shown.SetOnMouseMove([&moves](Control* sender, int shift, int x, int y) {
    moves.push_back({sender, shift, x, y});
  });
  form.ShowCentred();

  // The user types into an editable field only.
  gestures::Type(path, "C:\\Game\\Patch_D2.mpq");
  gestures::Type(shown, "typed");
  EXPECT_EQ(path.Text(), "C:\\Game\\Patch_D2.mpq");
  EXPECT_EQ(shown.Text(), "UNKNOWN");
  path.SetText("C:\\Games\\Diablo II\\Game.exe – é");
  EXPECT_EQ(path.Text(), "C:\\Games\\Diablo II\\Game.exe – é");
  EXPECT_EQ(path.LabelCaption(), "Exe-file Path");
  EXPECT_FALSE(path.ReadOnly());
  path.SetReadOnly(true);
  EXPECT_TRUE(path.ReadOnly());

  gestures::MouseMove(shown, Point{30, 7}, MouseState{});
  ASSERT_FALSE(moves.empty());
  EXPECT_EQ(moves.back().sender, &shown);
  EXPECT_EQ(moves.back().x, 30);
  EXPECT_EQ(moves.back().y, 7);
  EXPECT_EQ(moves.back().shift, 0);
  moves.clear();
  gestures::MouseMove(shown, Point{3, 4}, MouseState{true, false, false, true, false, false});
  gestures::MouseMove(shown, Point{7, 1}, MouseState{false, false, true, false, true, true});
  ASSERT_EQ(moves.size(), 2u);
  EXPECT_EQ(moves[0].shift, 1 | 8);
  EXPECT_EQ(moves[0].x, 3);
  EXPECT_EQ(moves[0].y, 4);
  EXPECT_EQ(moves[1].shift, 4 | 16 | 32);
  EXPECT_EQ(moves[1].x, 7);
  EXPECT_EQ(moves[1].y, 1);
  form.SetVisible(false);
}

}  // namespace
