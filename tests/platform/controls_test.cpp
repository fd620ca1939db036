// The controls on real widgets: the list model and what the widget shows of it, the user's
// clicks and keys, disabled controls, fonts, and the edit field with its caption.
#include <QCheckBox>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <optional>
#include <string>
#include <vector>

#include "gui_test.h"
#include "platform/controls.h"
#include "platform/dialogs.h"
#include "platform/qt_backend.h"

namespace {

using platform::CheckListBox;
using platform::Control;
using platform::Form;
using platform::ListBox;

QWidget* WidgetOf(const Control& control) { return control.impl()->widget; }
QListWidget* ListOf(const ListBox& list) { return static_cast<QListWidget*>(WidgetOf(list)); }

std::vector<std::string> Rows(const ListBox& list) {
  std::vector<std::string> rows;
  QListWidget* w = ListOf(list);
  for (int i = 0; i < w->count(); ++i) rows.push_back(w->item(i)->text().toStdString());
  return rows;
}

int SelectedRow(const ListBox& list) {
  const QList<QListWidgetItem*> selected = ListOf(list)->selectedItems();
  return selected.isEmpty() ? -1 : ListOf(list)->row(selected.first());
}

// The widget shows exactly the model: the same rows, the same selection.
void ExpectMirrored(const ListBox& list) {
  EXPECT_EQ(Rows(list), list.Items());
  EXPECT_EQ(SelectedRow(list), list.ItemIndex());
}

// A window with one list, and a count of the list's click handler.
class ListTest : public GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    form.emplace();
    form->SetClientSize(300, 200);
    list.emplace(*form);
    list->SetBounds(10, 10, 200, 150);
    list->SetItemHeight(13);
    list->SetOnClick([this](Control* sender) {
      ++clicks;
      EXPECT_EQ(sender, &*list);
      index_seen = list->ItemIndex();
    });
  }
  void TearDown() override {
    list.reset();
    form.reset();
    GuiTest::TearDown();
  }

  std::optional<Form> form;
  std::optional<ListBox> list;
  int clicks = 0;
  int index_seen = -2;
};

struct InsertCase {
  const char* name;
  bool sorted;
  std::vector<std::string> added;
  std::vector<int> indices;  // as returned by Add
  std::vector<std::string> items;
  friend void PrintTo(const InsertCase& c, std::ostream* os) { *os << c.name; }
};

class ListInsertion : public ListTest, public ::testing::WithParamInterface<InsertCase> {};

TEST_P(ListInsertion, PutsItemsInPlaceAndTheWidgetShowsTheSame) {
  const InsertCase& c = GetParam();
  list->SetSorted(c.sorted);
  std::vector<int> indices;
  for (const std::string& text : c.added) indices.push_back(list->Add(text));
  EXPECT_EQ(indices, c.indices);
  EXPECT_EQ(list->Items(), c.items);
  ExpectMirrored(*list);
}

INSTANTIATE_TEST_SUITE_P(
    Add, ListInsertion,
    ::testing::Values(InsertCase{"UnsortedKeepsTheOrderOfArrival",
                                 false,
                                 {"beta", "Alpha", "gamma"},
                                 {0, 1, 2},
                                 {"beta", "Alpha", "gamma"}},
                      InsertCase{"SortedIgnoresCase",
                                 true,
                                 {"beta", "Alpha", "gamma", "Original Diablo patch", "delta"},
                                 {0, 0, 2, 3, 2},
                                 {"Alpha", "beta", "delta", "gamma", "Original Diablo patch"}},
                      InsertCase{"EqualItemsGoAfterTheOnesPresent",
                                 true,
                                 {"mod", "Zeta", "MOD", "Mod"},
                                 {0, 1, 1, 2},
                                 {"mod", "MOD", "Mod", "Zeta"}},
                      InsertCase{"APrefixSortsFirst",
                                 true,
                                 {"Zeta2", "Zeta", "Zet"},
                                 {0, 0, 0},
                                 {"Zet", "Zeta", "Zeta2"}}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(ListTest, SortingLaterReordersTheItemsAndKeepsTheSelectedOne) {
  for (const char* text : {"c", "A", "b"}) list->Add(text);
  list->SetItemIndex(0);
  list->SetSorted(true);
  EXPECT_EQ(list->Items(), (std::vector<std::string>{"A", "b", "c"}));
  EXPECT_EQ(list->ItemIndex(), 2);
  ExpectMirrored(*list);
}

TEST_F(ListTest, IndexOfMatchesTheWholeTextWithoutRegardToCase) {
  for (const char* text : {"Alpha", "alpha beta", "Original Diablo patch"}) list->Add(text);
  const struct {
    const char* text;
    int index;
  } cases[] = {
      {"Alpha", 0},     {"ALPHA", 0},         {"alpha BETA", 1}, {"original diablo PATCH", 2},
      {"Alph", -1},     {"Alpha ", -1},       {"", -1},          {"alpha beta gamma", -1},
      {"Original", -1}, {"Diablo patch", -1},
  };
  for (const auto& c : cases) EXPECT_EQ(list->IndexOf(c.text), c.index) << '"' << c.text << '"';
}

// The selection follows its item through insertions and deletions; deleting an index that is
// not there (as -1 from a failed IndexOf) changes nothing.
TEST_F(ListTest, SelectionFollowsInsertionsAndDeletions) {
  list->SetSorted(true);
  enum class Op { Add, Delete, Select, Clear };
  const struct {
    Op op;
    const char* text;
    int index;
    int selected_after;
  } steps[] = {
      {Op::Add, "delta", 0, -1},   {Op::Add, "bravo", 0, -1}, {Op::Select, "", 1, 1},
      {Op::Add, "alpha", 0, 2},    {Op::Add, "echo", 0, 2},   {Op::Delete, "", -1, 2},
      {Op::Delete, "", 4, 2},      {Op::Delete, "", 99, 2},   {Op::Delete, "", 3, 2},
      {Op::Delete, "", 0, 1},      {Op::Delete, "", 1, -1},   {Op::Select, "", 0, 0},
      {Op::Select, "", 5, -1},     {Op::Select, "", 0, 0},    {Op::Clear, "", 0, -1},
      {Op::Add, "foxtrot", 0, -1},
  };
  for (std::size_t i = 0; i < std::size(steps); ++i) {
    const auto& s = steps[i];
    switch (s.op) {
      case Op::Add:
        list->Add(s.text);
        break;
      case Op::Delete:
        list->Delete(s.index);
        break;
      case Op::Select:
        list->SetItemIndex(s.index);
        break;
      case Op::Clear:
        list->Clear();
        break;
    }
    SCOPED_TRACE("step " + std::to_string(i));
    EXPECT_EQ(list->ItemIndex(), s.selected_after);
    ExpectMirrored(*list);
  }
  EXPECT_EQ(list->Items(), std::vector<std::string>{"foxtrot"});
  EXPECT_EQ(clicks, 0) << "selecting in code runs no click handler";
}

TEST_F(ListTest, AUserClickOrKeySelectsTheRowAndRunsTheHandlerOnce) {
  for (const char* text : {"alpha", "bravo", "charlie"}) list->Add(text);
  form->ShowCentred();
  QListWidget* w = ListOf(*list);

  QTest::mouseClick(w->viewport(), Qt::LeftButton, {}, w->visualItemRect(w->item(1)).center());
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(index_seen, 1) << "the handler sees the new selection";
  EXPECT_EQ(list->ItemIndex(), 1);

  QTest::keyClick(w, Qt::Key_Down);
  EXPECT_EQ(clicks, 2);
  EXPECT_EQ(list->ItemIndex(), 2);

  // Below the last row there is nothing to click; at the end the key moves nothing.
  QTest::mouseClick(w->viewport(), Qt::LeftButton, {}, QPoint(20, w->viewport()->height() - 3));
  QTest::keyClick(w, Qt::Key_Down);
  EXPECT_EQ(clicks, 2);
  EXPECT_EQ(list->ItemIndex(), 2);

  list->ClickItem(0);
  EXPECT_EQ(clicks, 3);
  EXPECT_EQ(index_seen, 0);
  ExpectMirrored(*list);
}

TEST_F(ListTest, AHandlerFailureIsShownAndTheListGoesOn) {
  platform::ScriptedDialogs dialogs;
  list->Add("alpha");
  list->SetOnClick([](Control*) { throw std::runtime_error("cannot read the mod"); });
  form->ShowCentred();
  QListWidget* w = ListOf(*list);
  QTest::mouseClick(w->viewport(), Qt::LeftButton, {}, w->visualItemRect(w->item(0)).center());
  EXPECT_EQ(dialogs.Errors(), std::vector<std::string>{"cannot read the mod"});
  EXPECT_EQ(list->ItemIndex(), 0);
}

class CheckListTest : public GuiTest {
 protected:
  void TearDown() override {
    list.reset();
    form.reset();
    GuiTest::TearDown();
  }
  std::vector<bool> Checks() const {
    std::vector<bool> checks;
    for (int i = 0; i < list->Count(); ++i) checks.push_back(list->Checked(i));
    return checks;
  }
  std::vector<bool> WidgetChecks() const {
    std::vector<bool> checks;
    QListWidget* w = ListOf(*list);
    for (int i = 0; i < w->count(); ++i) checks.push_back(w->item(i)->checkState() == Qt::Checked);
    return checks;
  }

  std::optional<Form> form{std::in_place};
  std::optional<CheckListBox> list{std::in_place, *form};
};

TEST_F(CheckListTest, ChecksStayWithTheirItemsAndClearForgetsThem) {
  for (const char* text : {"save", "d2char", "d2data"}) list->Add(text);
  list->SetChecked(1, true);
  list->SetChecked(2, true);
  EXPECT_EQ(WidgetChecks(), (std::vector<bool>{false, true, true}));

  list->Delete(0);
  EXPECT_EQ(list->Items(), (std::vector<std::string>{"d2char", "d2data"}));
  EXPECT_EQ(Checks(), (std::vector<bool>{true, true}));
  list->Delete(-1);
  list->Add("zzz");  // never sorted: at the end, unchecked
  EXPECT_EQ(Checks(), (std::vector<bool>{true, true, false}));
  EXPECT_EQ(WidgetChecks(), Checks());

  list->Clear();
  list->Add("save");
  list->Add("d2char");
  EXPECT_EQ(Checks(), (std::vector<bool>{false, false}));
  EXPECT_EQ(WidgetChecks(), Checks());
}

TEST_F(CheckListTest, AUserToggleReachesTheModel) {
  for (const char* text : {"save", "d2char"}) list->Add(text);
  form->ShowCentred();
  QListWidget* w = ListOf(*list);
  // A click on the box of the second row, where the style draws it.
  QStyleOptionViewItem option;
  option.initFrom(w->viewport());
  option.rect = w->visualItemRect(w->item(1));
  option.features = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
  option.text = w->item(1)->text();
  const QRect box = w->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, w);
  QTest::mouseClick(w->viewport(), Qt::LeftButton, {}, box.center());
  EXPECT_EQ(w->item(1)->checkState(), Qt::Checked);
  EXPECT_EQ(Checks(), (std::vector<bool>{false, true}));
  QTest::mouseClick(w->viewport(), Qt::LeftButton, {}, box.center());
  EXPECT_EQ(Checks(), (std::vector<bool>{false, false}));
}

// A disabled control is drawn greyed and takes no click, from the mouse or from code; one in a
// disabled parent neither.
TEST_F(GuiTest, DisabledControlsDoNotClick) {
  Form form;
  form.SetClientSize(400, 200);
  platform::Plate plate(form, platform::Plate::Size::Large);
  plate.SetBounds(10, 10, 260, 26);
  platform::PlateLabel caption(form);
  caption.SetBounds(10, 50, 80, 16);
  caption.SetCaption("Exit");
  platform::PushButton button(form);
  button.SetBounds(10, 80, 60, 20);
  platform::Panel panel(form);
  panel.SetBounds(100, 80, 100, 100);
  platform::Label inner(panel);
  inner.SetBounds(5, 5, 50, 16);
  inner.SetCaption("inner");

  int clicks = 0;
  for (Control* c : std::vector<Control*>{&plate, &caption, &button, &inner}) {
    c->SetOnClick([&clicks](Control*) { ++clicks; });
  }
  form.ShowCentred();
  const auto mouse_click = [](Control& c) {
    QWidget* w = WidgetOf(c);
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
  };

  for (Control* c : std::vector<Control*>{&plate, &caption, &button}) {
    c->SetEnabled(false);
    mouse_click(*c);
    c->Click();
    EXPECT_EQ(clicks, 0);
    c->SetEnabled(true);
    mouse_click(*c);
    EXPECT_EQ(clicks, 1);
    clicks = 0;
  }
  panel.SetEnabled(false);
  EXPECT_TRUE(inner.Enabled()) << "its own setting is kept";
  inner.Click();
  mouse_click(inner);
  EXPECT_EQ(clicks, 0);
  panel.SetEnabled(true);
  mouse_click(inner);
  EXPECT_EQ(clicks, 1);

  // Greyed: the disabled picture is drawn dimmed.
  plate.SetEnabled(false);
  const QImage dimmed = WidgetOf(plate)->grab().toImage();
  plate.SetEnabled(true);
  const QImage bright = WidgetOf(plate)->grab().toImage();
  EXPECT_NE(dimmed, bright);
}

TEST_F(GuiTest, MissingFontsFallBackAtTheirPixelHeightAndChildrenUseTheFormsFont) {
  Form form;
  form.SetFont({"MS Sans Serif", 11, platform::Color::Black(), false});
  platform::Label plain(form);
  platform::PlateLabel plate_caption(form);
  platform::Panel panel(form);
  platform::LabelledEdit edit(panel);
  edit.SetFont({"Small Fonts", 9, platform::Color::Yellow(), true});
  edit.SetLabel("Exe-file Path", platform::LabelledEdit::LabelPosition::Above, 3);

  const QStringList close_ones = {"Liberation Sans", "DejaVu Sans"};
  const QFontInfo form_font(WidgetOf(form)->font());
  EXPECT_TRUE(close_ones.contains(form_font.family())) << form_font.family().toStdString();
  EXPECT_EQ(form_font.pixelSize(), 11);

  const QFontInfo inherited(WidgetOf(plain)->font());
  EXPECT_EQ(inherited.family(), form_font.family());
  EXPECT_EQ(inherited.pixelSize(), 11);
  EXPECT_EQ(plain.GetFont(), form.GetFont());

  const QFontInfo tahora(WidgetOf(plate_caption)->font());
  EXPECT_TRUE(close_ones.contains(tahora.family())) << tahora.family().toStdString();
  EXPECT_EQ(tahora.pixelSize(), 13);
  EXPECT_EQ(WidgetOf(plate_caption)->palette().color(QPalette::WindowText),
            QApplication::palette().color(QPalette::WindowText));
  EXPECT_EQ(plate_caption.GetCursor(), platform::Cursor::Hand);

  const QFontInfo field(WidgetOf(edit)->font());
  EXPECT_EQ(field.pixelSize(), 9);
  EXPECT_TRUE(field.bold());
  EXPECT_EQ(WidgetOf(edit)->palette().color(QPalette::Text), QColor(255, 255, 0));
  // A push button's caption keeps the system's colour, whatever the form's font says.
  platform::PushButton browse(form);
  form.SetFont({"MS Sans Serif", 11, platform::Color::White(), false});
  EXPECT_EQ(WidgetOf(plain)->palette().color(QPalette::WindowText), QColor(255, 255, 255));
  EXPECT_EQ(WidgetOf(browse)->palette().color(QPalette::ButtonText),
            QApplication::palette().color(QPalette::ButtonText));
  EXPECT_EQ(QFontInfo(WidgetOf(browse)->font()).pixelSize(), 11);

  // The caption beside the field keeps the form's font.
  auto* caption = WidgetOf(panel)->findChild<QLabel*>();
  ASSERT_NE(caption, nullptr);
  EXPECT_EQ(caption->text(), "Exe-file Path");
  EXPECT_EQ(QFontInfo(caption->font()).pixelSize(), 11);
}

struct CaptionCase {
  const char* name;
  platform::LabelledEdit::LabelPosition position;
  int spacing;
  friend void PrintTo(const CaptionCase& c, std::ostream* os) { *os << c.name; }
};

class EditCaption : public GuiTest, public ::testing::WithParamInterface<CaptionCase> {};

TEST_P(EditCaption, SitsBesideTheFieldAndFollowsIt) {
  const CaptionCase& c = GetParam();
  Form form;
  form.SetFont({"MS Sans Serif", 11, platform::Color::Black(), false});
  platform::LabelledEdit edit(form);
  edit.SetBounds(100, 40, 143, 21);
  edit.SetLabel("Exe-file Path", c.position, c.spacing);
  auto* caption = WidgetOf(form)->findChild<QLabel*>();
  ASSERT_NE(caption, nullptr);

  for (const platform::Rect& field :
       {platform::Rect{100, 40, 143, 21}, platform::Rect{120, 60, 100, 30}}) {
    edit.SetBounds(field.left, field.top, field.width, field.height);
    const QRect label = caption->geometry();
    EXPECT_FALSE(label.isEmpty());
    if (c.position == platform::LabelledEdit::LabelPosition::Above) {
      EXPECT_EQ(label.left(), field.left);
      EXPECT_EQ(label.bottom() + 1 + c.spacing, field.top);
    } else {
      EXPECT_EQ(label.right() + 1 + c.spacing, field.left);
      EXPECT_LE(std::abs(label.center().y() - (field.top + field.height / 2)), 1);
    }
  }
  edit.SetVisible(false);
  EXPECT_TRUE(caption->isHidden());
  edit.SetVisible(true);
  EXPECT_FALSE(caption->isHidden());
}

INSTANTIATE_TEST_SUITE_P(
    LabelledEdit, EditCaption,
    ::testing::Values(CaptionCase{"Above", platform::LabelledEdit::LabelPosition::Above, 3},
                      CaptionCase{"Left", platform::LabelledEdit::LabelPosition::Left, 5}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(GuiTest, TheUserTypesIntoAnEditableFieldOnlyAndMouseMovesReachTheHandler) {
  Form form;
  form.SetClientSize(300, 100);
  platform::LabelledEdit path(form), shown(form);
  path.SetBounds(10, 10, 200, 21);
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

  QTest::keyClicks(WidgetOf(path), "C:\\Game\\Patch_D2.mpq");
  QTest::keyClicks(WidgetOf(shown), "typed");
  EXPECT_EQ(path.Text(), "C:\\Game\\Patch_D2.mpq");
  EXPECT_EQ(shown.Text(), "UNKNOWN");

  QTest::mouseMove(WidgetOf(shown), QPoint(30, 7));
  ASSERT_FALSE(moves.empty());
  EXPECT_EQ(moves.back().sender, &shown);
  EXPECT_EQ(moves.back().x, 30);
  EXPECT_EQ(moves.back().y, 7);
  EXPECT_EQ(moves.back().shift, 0);
}

TEST_F(GuiTest, ACheckBoxToggledByTheUserReadsChecked) {
  Form form;
  platform::CheckBox box(form);
  box.SetBounds(5, 5, 13, 14);
  form.ShowCentred();
  EXPECT_FALSE(box.Checked());
  QTest::mouseClick(WidgetOf(box), Qt::LeftButton, {}, WidgetOf(box)->rect().center());
  EXPECT_TRUE(box.Checked());
  box.SetChecked(false);
  EXPECT_FALSE(static_cast<QCheckBox*>(WidgetOf(box))->isChecked());
}

// Controls going in an unusual order: a parent first, its child after it.
TEST_F(GuiTest, AChildOutlivingItsParentsWidgetIsDestroyedSafely) {
  std::optional<Form> form(std::in_place);
  std::optional<platform::Panel> panel(std::in_place, *form);
  platform::LabelledEdit edit(*panel);
  platform::ListBox list(*panel);
  list.Add("alpha");
  panel.reset();  // Qt deletes the children's widgets with the panel's
  EXPECT_EQ(list.Count(), 1);
  list.Add("bravo");  // the model goes on without a widget
  EXPECT_EQ(list.Items(), (std::vector<std::string>{"alpha", "bravo"}));
  EXPECT_EQ(edit.Text(), "");
  form.reset();
}

}  // namespace
