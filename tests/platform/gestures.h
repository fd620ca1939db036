#pragma once

// The user's gestures on a control, sent as the window system of the backend sends them, and
// what the backend shows of a list: the driver of the contract tests every backend passes
// (controls_contract_test.cpp), with a body per backend (gestures_qt.cpp, gestures_win32.cpp).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/controls.h"

namespace gestures {

using platform::CheckListBox;
using platform::Control;
using platform::ListBox;
using platform::MouseState;
using platform::Point;

// Points are in the pixels of the window the control takes the mouse in: a list's rows area, a
// field's text area, a painted control's own place (its parent takes the mouse for it).
void Click(const Control& control, Point at);
// The ways the window system sends a double click (see DoubleClick).
int DoubleClickWays();
// A double click of the left button, in the `way`th of the ways the window system sends one.
void DoubleClick(const Control& control, Point at, int way);
// The mouse moved to `at` with the keys and buttons of `held`.
void MouseMove(const Control& control, Point at, const MouseState& held);

enum class Key { Down, Space, Return, KeypadEnter };
// A key pressed and released on the control, as the program's event loop hands it on.
void Press(const Control& control, Key key);
// Text typed on the keyboard into the control.
void Type(const Control& control, const std::string& text);

// The middle of the row, the middle of its check box, and a point below the last row.
Point RowPoint(const ListBox& list, int row);
Point CheckPoint(const CheckListBox& list, int row);
Point BelowTheRows(const ListBox& list);

// What the backend shows: the selected row (-1 for none), the check marks, whether the control
// takes input.
int ShownSelection(const ListBox& list);
std::vector<bool> ShownChecks(const CheckListBox& list);
bool ShownEnabled(const Control& control);
// The list shows exactly its items and its selection, as far as the backend can tell.
void ExpectShown(const ListBox& list);

// Watches what the backend shows of `list` while it lives; Problems() are the faults it saw.
class ShownListCheck {
 public:
  explicit ShownListCheck(const ListBox& list);
  ~ShownListCheck();
  ShownListCheck(const ShownListCheck&) = delete;
  ShownListCheck& operator=(const ShownListCheck&) = delete;
  std::vector<std::string> Problems() const;

 private:
  struct Watch;
  std::unique_ptr<Watch> watch_;
};

// Each test starts with the backend's events handled, and leaves no window behind.
class ContractTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

 private:
  struct Windows;
  std::shared_ptr<Windows> windows_;
};

}  // namespace gestures
