// The controls on real widgets: the list model and what the widget shows of it, the user's
// clicks and keys, disabled controls, fonts, and the edit field with its caption, as Qt shows
// them (what every backend does alike is in controls_contract_test.cpp).
#include <QAbstractItemModel>
#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QCheckBox>
#include <QFontInfo>
#include <QImage>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "assets/assets.h"
#include "gui_test.h"
#include "model_checker_qt.h"
#include "platform/controls.h"
#include "platform/dialogs.h"
#include "platform/qt_backend.h"
#include "support/scripted_dialogs.h"

namespace {

using platform::CheckListBox;
using platform::Control;
using platform::Form;
using platform::ListBox;

QWidget* WidgetOf(const Control& control) { return control.impl()->widget; }
QListView* ListOf(const ListBox& list) { return static_cast<QListView*>(WidgetOf(list)); }
QModelIndex RowOf(const ListBox& list, int row) { return ListOf(list)->model()->index(row, 0); }

std::vector<std::string> Rows(const ListBox& list) {
  std::vector<std::string> rows;
  const QAbstractItemModel* model = ListOf(list)->model();
  for (int i = 0; i < model->rowCount(); ++i) {
    rows.push_back(model->index(i, 0).data().toString().toStdString());
  }
  return rows;
}

int SelectedRow(const ListBox& list) {
  const QModelIndexList selected = ListOf(list)->selectionModel()->selectedIndexes();
  return selected.isEmpty() ? -1 : selected.first().row();
}

// The widget shows exactly the list: the same rows, the same selection, and its cursor on the
// selected row (on none when nothing is selected, so that a key press starts from the top).
void ExpectMirrored(const ListBox& list) {
  EXPECT_EQ(Rows(list), list.Items());
  EXPECT_EQ(SelectedRow(list), list.ItemIndex());
  EXPECT_EQ(ListOf(list)->currentIndex().row(), list.ItemIndex());
}

// A window with one list under the model checks, and a count of the list's click handler.
class ListTest : public GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    form.emplace();
    form->SetClientSize(300, 200);
    list.emplace(*form);
    checker.emplace(ListOf(*list)->model());
    list->SetBounds(10, 10, 200, 150);
    list->SetItemHeight(13);
    list->SetOnClick([this](Control* sender) {
      ++clicks;
      EXPECT_EQ(sender, &*list);
      index_seen = list->ItemIndex();
    });
  }
  void TearDown() override {
    EXPECT_EQ(checker->Problems(), std::vector<std::string>{});
    checker.reset();
    list.reset();
    form.reset();
    GuiTest::TearDown();
  }

  std::optional<Form> form;
  std::optional<ListBox> list;
  std::optional<ModelChecker> checker;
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
  // Filled while its window was not shown, the widget has the rows once the window is.
  form->ShowCentred();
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

// 40 texts, most of them equal to others but for letter case ("Hero", "hero", "HERO"), in an
// order that no sort would keep by chance: a sort that does not keep equal texts in the order
// they came in moves some of them.
std::vector<std::string> FortyTextsWithTies() {
  const char* const names[] = {"Hero", "Mage", "Rogue", "Amazon", "Zeta"};
  std::vector<std::string> texts;
  for (int i = 0; i < 40; ++i) {
    std::string text = names[(i * 3) % 5];
    if (i % 3 == 1) {
      for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    } else if (i % 3 == 2) {
      for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    if (i % 11 == 0) text += " 2";
    texts.push_back(text);
  }
  return texts;
}

// Adding many items at once ends exactly as adding them one by one would: the same order
// (equal items after the ones present, in the order they came), the selection on its item, and
// the widget showing it, on the screen or not.
TEST_F(ListTest, AddAllEndsAsAddingOneByOne) {
  const struct {
    const char* name;
    std::vector<std::string> present;
    int selected;
    std::vector<std::string> added;
  } cases[] = {
      {"IntoEmpty", {}, -1, {"beta", "Alpha", "MOD", "gamma", "mod", "alpha"}},
      {"AroundTheSelection", {"delta", "Mod", "zeta"}, 1, {"mod", "alpha", "MOD", "omega", "a"}},
      {"SelectionAtTheEnd", {"a", "b"}, 1, {"B", "c", "A"}},
      {"NothingAdded", {"a", "b"}, 0, {}},
      // Texts alike in their first 16 bytes and more, in any case, some not ASCII.
      {"LongAlikeBeginnings",
       {"Original Diablo patch 5"},
       0,
       {"original diablo patch 10", "Original Diablo Patch", "ORIGINAL DIABLO PATCH 5",
        "Original Diablo patch 2", "Original Diablo patch", "Übermod für Diablo II b",
        "übermod für diablo ii", "ÜBERMOD FÜR DIABLO II", "Original Diablo patch 5 ",
        "Original Diablo"}},
      {"FortyWithTies", {}, -1, FortyTextsWithTies()},
      {"FortyWithTiesAroundTheSelection", {"hero", "MAGE"}, 0, FortyTextsWithTies()},
  };
  for (const bool shown : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (shown ? " shown" : " not shown"));
      if (shown) {
        form->ShowCentred();
        App().ProcessEvents();
      }
      Form other_form;
      ListBox one_by_one(other_form);
      for (ListBox* l : {&*list, &one_by_one}) {
        l->Clear();
        l->SetSorted(true);
        for (const std::string& text : c.present) l->Add(text);
        l->SetItemIndex(c.selected);
      }
      list->AddAll(c.added);
      for (const std::string& text : c.added) one_by_one.Add(text);
      EXPECT_EQ(list->Items(), one_by_one.Items());
      EXPECT_EQ(list->ItemIndex(), one_by_one.ItemIndex());
      App().ProcessEvents();
      ExpectMirrored(*list);
    }
  }
}

TEST_F(ListTest, SortingLaterReordersTheItemsAndKeepsTheSelectedOne) {
  for (const char* text : {"c", "A", "b"}) list->Add(text);
  list->SetItemIndex(0);
  list->SetSorted(true);
  EXPECT_EQ(list->Items(), (std::vector<std::string>{"A", "b", "c"}));
  EXPECT_EQ(list->ItemIndex(), 2);
  App().ProcessEvents();  // a window not shown yet brings its lists up to date in the loop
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
// not there (as -1 from a failed IndexOf) changes nothing. In a window on the screen the widget
// follows every step at once; in one not shown yet, by the time the event loop comes round.
TEST_F(ListTest, SelectionFollowsInsertionsAndDeletions) {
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
  for (const bool shown : {false, true}) {
    SCOPED_TRACE(shown ? "window shown" : "window not shown");
    checker.reset();
    list.emplace(*form);
    checker.emplace(ListOf(*list)->model());
    list->SetSorted(true);
    list->SetOnClick([this](Control*) { ++clicks; });
    if (shown) form->ShowCentred();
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
      if (!shown) App().ProcessEvents();
      ExpectMirrored(*list);
    }
    EXPECT_EQ(list->Items(), std::vector<std::string>{"foxtrot"});
    EXPECT_EQ(checker->Problems(), std::vector<std::string>{});
  }
  EXPECT_EQ(clicks, 0) << "selecting in code runs no click handler";
}

// Whatever the user does to a list, the row it shows selected is the row its handler reads: a
// gesture that moves the highlight runs the handler (once), one that does not changes nothing.
struct GestureCase {
  const char* name;
  std::function<void(QListView*, const ListBox&)> gesture;
  int selected;  // afterwards, -1 for none
  int clicks;    // handler runs caused by the gesture
};

TEST_F(ListTest, EveryGestureLeavesTheHandlerReadingTheShownSelection) {
  for (const char* text : {"alpha", "bravo", "charlie"}) list->Add(text);
  form->ShowCentred();
  QListView* w = ListOf(*list);
  const auto row = [w](const ListBox& l, int r) { return w->visualRect(RowOf(l, r)).center(); };
  const GestureCase cases[] = {
      {"right click on another row",
       [&](QListView* v, const ListBox& l) {
         QTest::mouseClick(v->viewport(), Qt::RightButton, {}, row(l, 1));
       },
       0, 0},
      {"middle click on another row",
       [&](QListView* v, const ListBox& l) {
         QTest::mouseClick(v->viewport(), Qt::MiddleButton, {}, row(l, 1));
       },
       0, 0},
      {"right double click on another row",
       [&](QListView* v, const ListBox& l) {
         // Sent by hand: QTest would go on believing the button is held.
         const QPointF at = row(l, 2);
         QMouseEvent double_click(QEvent::MouseButtonDblClick, at, v->viewport()->mapToGlobal(at),
                                  Qt::RightButton, Qt::RightButton, Qt::NoModifier);
         QCoreApplication::sendEvent(v->viewport(), &double_click);
       },
       0, 0},
      {"left press on a row, released below the rows",
       [&](QListView* v, const ListBox& l) {
         const QPoint outside(20, v->viewport()->height() - 3);
         QTest::mousePress(v->viewport(), Qt::LeftButton, {}, row(l, 1));
         QTest::mouseMove(v->viewport(), outside);
         QTest::mouseRelease(v->viewport(), Qt::LeftButton, {}, outside);
       },
       1, 1},
      {"left press on a row, dragged to another",
       [&](QListView* v, const ListBox& l) {
         QTest::mousePress(v->viewport(), Qt::LeftButton, {}, row(l, 1));
         QTest::mouseMove(v->viewport(), row(l, 2));
         QTest::mouseRelease(v->viewport(), Qt::LeftButton, {}, row(l, 2));
       },
       2, 1},
      {"Ctrl+Space takes the selection away",
       [&](QListView* v, const ListBox&) {
         QTest::keyClick(v, Qt::Key_Space, Qt::ControlModifier);
       },
       -1, 1},
      {"left click below the last row",
       [&](QListView* v, const ListBox&) {
         QTest::mouseClick(v->viewport(), Qt::LeftButton, {},
                           QPoint(20, v->viewport()->height() - 3));
       },
       0, 0},
      {"left click on the selected row",
       [&](QListView* v, const ListBox& l) {
         QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, row(l, 0));
       },
       0, 1},
  };
  for (const GestureCase& c : cases) {
    SCOPED_TRACE(c.name);
    QTest::mouseClick(w->viewport(), Qt::LeftButton, {}, row(*list, 0));
    ASSERT_EQ(list->ItemIndex(), 0);
    ASSERT_EQ(SelectedRow(*list), 0);
    const int before = clicks;
    c.gesture(w, *list);
    EXPECT_EQ(SelectedRow(*list), c.selected) << "shown";
    EXPECT_EQ(list->ItemIndex(), c.selected) << "read by the handlers";
    EXPECT_EQ(clicks - before, c.clicks);
    if (c.clicks > 0) {
      EXPECT_EQ(index_seen, c.selected);
    }
  }
}

TEST_F(ListTest, AHandlerFailureIsShownAndTheListGoesOn) {
  platform::ScriptedDialogs dialogs;
  list->Add("alpha");
  list->SetOnClick([](Control*) { throw std::runtime_error("cannot read the mod"); });
  form->ShowCentred();
  QListView* w = ListOf(*list);
  QTest::mouseClick(w->viewport(), Qt::LeftButton, {}, w->visualRect(RowOf(*list, 0)).center());
  EXPECT_EQ(dialogs.Errors(), std::vector<std::string>{"cannot read the mod"});
  EXPECT_EQ(list->ItemIndex(), 0);
}

class CheckListTest : public GuiTest {
 protected:
  void TearDown() override {
    EXPECT_EQ(checker.Problems(), std::vector<std::string>{});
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
    const QAbstractItemModel* model = ListOf(*list)->model();
    for (int i = 0; i < model->rowCount(); ++i) {
      checks.push_back(model->index(i, 0).data(Qt::CheckStateRole).toInt() == Qt::Checked);
    }
    return checks;
  }

  std::optional<Form> form{std::in_place};
  std::optional<CheckListBox> list{std::in_place, *form};
  ModelChecker checker{ListOf(*list)->model()};
};

TEST_F(CheckListTest, ChecksStayWithTheirItemsAndClearForgetsThem) {
  for (const char* text : {"save", "d2char", "d2data"}) list->Add(text);
  list->SetChecked(1, true);
  list->SetChecked(2, true);
  form->ShowCentred();  // set while the window was not shown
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

// The embedded picture, copied into an image of its own.
QImage Embedded(const char* name) {
  const std::optional<assets::Picture> picture = assets::FindPicture(name);
  if (!picture) return QImage();
  return QImage(picture->pixels, picture->width, picture->height, picture->width * 4,
                picture->opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied)
      .copy();
}

// The average difference of two images of the same size, per colour channel (0 to 255).
double MeanDifference(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) return 255;
  double sum = 0;
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) +
             std::abs(qBlue(p) - qBlue(q));
    }
  }
  return sum / (3.0 * a.width() * a.height());
}

// The artwork as the build rendered it: each image at the size of the controls showing it, not
// blank, opaque where it covers the window and with transparent corners where it does not; a
// disabled version is see-through in the middle too.
TEST(Artwork, EveryImageIsEmbeddedAtTheSizeItIsShownAt) {
  const struct {
    const char* name;
    QSize size;
    bool clear_corner;
    int centre_alpha;  // -1: between 1 and 254
  } images[] = {
      {"background.bgra", {701, 338}, false, 255},
      {"plate_large.bgra", {260, 26}, true, 255},
      {"plate_small.bgra", {160, 26}, true, 255},
      {"plate_large_disabled.bgra", {260, 26}, true, -1},
      {"plate_small_disabled.bgra", {160, 26}, true, -1},
      {"logo.bgra", {125, 47}, true, 255},
      {"icon.bgra", {64, 64}, true, 255},
      {"icon_32.bgra", {32, 32}, true, 255},
      {"icon_16.bgra", {16, 16}, true, 255},
  };
  for (const auto& c : images) {
    SCOPED_TRACE(c.name);
    const QImage image = Embedded(c.name);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), c.size);
    EXPECT_EQ(image.pixelColor(0, 0).alpha() < 255, c.clear_corner);
    const int centre = image.pixelColor(c.size.width() / 2, c.size.height() / 2).alpha();
    if (c.centre_alpha < 0) {
      EXPECT_GT(centre, 0);
      EXPECT_LT(centre, 255);
    } else {
      EXPECT_EQ(centre, c.centre_alpha);
    }
    EXPECT_NE(image.pixel(c.size.width() / 2, c.size.height() / 2),
              image.pixel(2, c.size.height() / 2))
        << "a picture of one colour";
  }
}

TEST_F(GuiTest, APictureShowsItsImagePixelForPixelAtItsSizeAndStretchedAtAnother) {
  Form form;
  form.SetClientSize(701, 338);
  platform::Picture background(form), logo(form), doubled(form), unknown(form);
  background.SetBounds(0, 0, 701, 338);
  background.SetPicture("background.bgra");
  logo.SetBounds(0, 0, 125, 47);
  logo.SetPicture("logo.bgra");
  doubled.SetBounds(0, 0, 250, 94);
  doubled.SetPicture("logo.bgra");
  unknown.SetBounds(0, 0, 40, 20);
  unknown.SetPicture("missing.bgra");
  EXPECT_EQ(doubled.PictureName(), "logo.bgra");

  const auto shown = [](const Control& c) {
    return WidgetOf(c)->grab().toImage().convertToFormat(QImage::Format_RGB32);
  };
  EXPECT_EQ(shown(background), Embedded("background.bgra").convertToFormat(QImage::Format_RGB32));

  // Stretched smoothly over the whole control, not drawn at its own size in a corner.
  const QImage natural = shown(logo), stretched = shown(doubled);
  const double to_scaled = MeanDifference(
      stretched, natural.scaled(250, 94, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
  const double to_corner = MeanDifference(stretched.copy(0, 0, 125, 47), natural);
  EXPECT_LT(to_scaled, 3.0);
  EXPECT_GT(to_corner, 5 * to_scaled) << to_corner << " " << to_scaled;

  const QImage nothing = shown(unknown);
  QImage plain(nothing.size(), nothing.format());
  plain.fill(nothing.pixel(0, 0));
  EXPECT_EQ(nothing, plain) << "an unknown asset draws nothing";
}

// A control's colour covers its whole box on the screen, over the picture beneath it, whether
// the window is painted at once or a part of it again.
TEST_F(GuiTest, ColoursFillTheirControlsOverWhatLiesBeneath) {
  Form form;
  form.SetClientSize(300, 200);
  platform::Picture background(form);
  background.SetBounds(0, 0, 300, 200);
  background.SetPicture("background.bgra");
  platform::Panel panel(form);  // black
  panel.SetBounds(20, 20, 200, 150);
  ListBox list(panel);
  list.SetBounds(10, 10, 120, 60);
  list.SetColor(platform::Color::Rgb(0, 0, 128));
  list.SetBorder(false);
  platform::Label opaque(panel), clear(panel);
  opaque.SetBounds(10, 90, 60, 20);
  opaque.SetTransparent(false);
  opaque.SetColor(platform::Color::Rgb(0, 128, 0));
  clear.SetBounds(100, 90, 60, 20);
  clear.SetColor(platform::Color::Rgb(0, 128, 0));  // transparent: the panel shows through
  form.ShowCentred();
  QWidget* window = WidgetOf(form);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window));

  const struct {
    const char* where;
    QPoint at;  // in the window
    QColor colour;
  } points[] = {{"the panel", {25, 160}, Qt::black},
                {"the list's rows", {35, 35}, QColor(0, 0, 128)},
                {"the list's last pixel", {149, 89}, QColor(0, 0, 128)},
                {"an opaque label", {35, 115}, QColor(0, 128, 0)},
                {"a transparent label", {125, 115}, Qt::black}};
  const auto check = [&](const char* when) {
    SCOPED_TRACE(when);
    App().ProcessEvents();
    const QImage shown = window->screen()->grabWindow(window->winId()).toImage();
    ASSERT_EQ(shown.size(), QSize(300, 200));
    for (const auto& p : points) {
      EXPECT_EQ(shown.pixelColor(p.at).name(), p.colour.name()) << p.where;
    }
    // Beside the panel the picture shows.
    EXPECT_NE(shown.pixelColor(10, 100), QColor(Qt::black));
    EXPECT_NE(shown.pixelColor(10, 100), ToQColor(platform::Color::ButtonFace()));
  };
  check("first paint");
  // A part painted again: what lies beneath is painted first, the colours over it.
  window->repaint(QRect(30, 30, 150, 100));
  check("part painted again");
  form.Close();
}

// Disabled, a plate shows its own dimmed version over what is behind it; a picture without one
// is drawn see-through.
TEST_F(GuiTest, ADisabledPictureIsDrawnDimmed) {
  Form form;
  form.SetClientSize(300, 100);
  platform::Plate plate(form, platform::Plate::Size::Large);
  platform::Picture logo(form), nothing(form);
  logo.SetBounds(0, 30, 125, 47);
  logo.SetPicture("logo.bgra");
  nothing.SetBounds(0, 0, 260, 47);
  plate.SetEnabled(false);
  logo.SetEnabled(false);

  const auto shown = [](const Control& c) {
    return WidgetOf(c)->grab().toImage().convertToFormat(QImage::Format_RGB32);
  };
  const auto over_ground = [&](const char* name, QSize size, double opacity) {
    QImage expected = shown(nothing).copy(QRect(QPoint(0, 0), size));
    QPainter painter(&expected);
    painter.setOpacity(opacity);
    painter.drawImage(0, 0, Embedded(name));
    return expected;
  };
  EXPECT_LT(MeanDifference(shown(plate), over_ground("plate_large_disabled.bgra", {260, 26}, 1)),
            0.5);
  EXPECT_LT(MeanDifference(shown(logo), over_ground("logo.bgra", {125, 47}, 0.4)), 0.5);
  EXPECT_GT(MeanDifference(shown(logo), over_ground("logo.bgra", {125, 47}, 1)), 5.0);
  plate.SetEnabled(true);
  EXPECT_LT(MeanDifference(shown(plate), over_ground("plate_large.bgra", {260, 26}, 1)), 0.5);
}

TEST_F(GuiTest, TheWindowIconHasEachRenderedSize) {
  Form form, plain;
  form.SetIcon("icon.bgra");
  QList<QSize> sizes = WidgetOf(form)->windowIcon().availableSizes();
  std::sort(sizes.begin(), sizes.end(), [](QSize a, QSize b) { return a.width() < b.width(); });
  EXPECT_EQ(sizes, (QList<QSize>{{16, 16}, {32, 32}, {64, 64}}));
  plain.SetIcon("missing.bgra");
  EXPECT_TRUE(WidgetOf(plain)->windowIcon().availableSizes().isEmpty());
}

// A plate is a button to the keyboard and to a screen reader: Tab reaches it (unless it is
// disabled), Space and Enter press it, and it is a "Button" named by its caption that can be
// pressed.
TEST_F(GuiTest, APlateIsAButtonToTheKeyboardAndToAssistiveTechnology) {
  Form form;
  form.SetClientSize(300, 200);
  platform::LabelledEdit edit(form);
  edit.SetBounds(10, 30, 100, 20);
  edit.SetLabel("Mod Path", platform::LabelledEdit::LabelPosition::Above, 3);
  platform::Plate activate(form, platform::Plate::Size::Large);
  activate.SetBounds(10, 60, 260, 26);
  activate.SetAccessibleName("Activate mod");
  platform::Plate remove(form, platform::Plate::Size::Large);
  remove.SetBounds(10, 90, 260, 26);
  remove.SetEnabled(false);
  platform::Plate exit(form, platform::Plate::Size::Large);
  exit.SetBounds(10, 120, 260, 26);
  int activations = 0;
  int removals = 0;
  activate.SetOnClick([&activations](Control*) { ++activations; });
  remove.SetOnClick([&removals](Control*) { ++removals; });
  form.SetTabOrder({&edit, &activate, &remove, &exit});
  form.ShowCentred();
  QApplication::setActiveWindow(WidgetOf(form));
  WidgetOf(edit)->setFocus();

  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), WidgetOf(activate));
  QTest::keyClick(WidgetOf(activate), Qt::Key_Space);
  QTest::keyClick(WidgetOf(activate), Qt::Key_Return);
  QTest::keyClick(WidgetOf(activate), Qt::Key_Enter);
  EXPECT_EQ(activations, 3);
  QTest::keyClick(WidgetOf(activate), Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), WidgetOf(exit)) << "a disabled plate is passed over";

  QAccessibleInterface* plate = QAccessible::queryAccessibleInterface(WidgetOf(activate));
  ASSERT_NE(plate, nullptr);
  EXPECT_EQ(plate->role(), QAccessible::Button);
  EXPECT_EQ(plate->text(QAccessible::Name), "Activate mod");
  QAccessibleActionInterface* press = plate->actionInterface();
  ASSERT_NE(press, nullptr);
  press->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(activations, 4);
  QAccessibleInterface* disabled = QAccessible::queryAccessibleInterface(WidgetOf(remove));
  ASSERT_NE(disabled, nullptr);
  disabled->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(removals, 0);

  QAccessibleInterface* field = QAccessible::queryAccessibleInterface(WidgetOf(edit));
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(field->text(QAccessible::Name), "Mod Path");
  form.Close();
}

int DarkPixels(const QImage& image) {
  int dark = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (qGray(image.pixel(x, y)) < 100) ++dark;
    }
  }
  return dark;
}

// Marks and captions drawn over fixed light artwork stay dark, whatever colours the window, its
// font or the desktop bring; and the black lists show the keyboard focus in their own yellow.
TEST_F(GuiTest, TicksCaptionsAndTheListFocusArePlainToSee) {
  Form form;
  form.SetClientSize(300, 200);
  form.SetFont({"MS Sans Serif", 11, platform::Color::Rgb(240, 251, 255), false});
  platform::CheckBox box(form);
  box.SetBounds(5, 5, 13, 14);
  form.ShowCentred();
  const int unticked = DarkPixels(WidgetOf(box)->grab().toImage());
  box.SetChecked(true);
  const int ticked = DarkPixels(WidgetOf(box)->grab().toImage());
  EXPECT_GE(ticked - unticked, 6) << "the tick hardly shows: " << unticked << " -> " << ticked;

  const QPalette light = QApplication::palette();
  QPalette dark = light;
  dark.setColor(QPalette::WindowText, Qt::white);
  dark.setColor(QPalette::Window, QColor(30, 30, 30));
  QApplication::setPalette(dark);
  {
    platform::PlateLabel caption(form);
    EXPECT_LT(qGray(WidgetOf(caption)->palette().color(QPalette::WindowText).rgb()), 100);
  }
  QApplication::setPalette(light);

  ListBox list(form);
  list.SetBounds(20, 30, 200, 100);
  list.SetColor(platform::Color::Black());
  list.SetFont({"MS Sans Serif", 11, platform::Color::Yellow(), false});
  list.SetItemHeight(13);
  for (const char* text : {"alpha", "bravo"}) list.Add(text);
  list.SetItemIndex(0);
  App().ProcessEvents();
  QListView* view = ListOf(list);
  const auto yellow_on_top_edge = [&] {
    const QImage image = view->viewport()->grab().toImage();
    const int top = view->visualRect(RowOf(list, 0)).top();
    int yellow = 0;
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, top);
      if (c.red() > 200 && c.green() > 200 && c.blue() < 80) ++yellow;
    }
    return yellow;
  };
  const int unfocused = yellow_on_top_edge();
  QApplication::setActiveWindow(WidgetOf(form));
  view->setFocus();
  App().ProcessEvents();
  ASSERT_TRUE(view->hasFocus());
  EXPECT_GE(yellow_on_top_edge() - unfocused, view->viewport()->width() / 4);
  form.Close();
}

// The columns of a control's own drawing that hold ink, drawn over a colour it never uses.
std::vector<bool> InkedColumns(QWidget* widget) {
  QImage image(widget->size(), QImage::Format_ARGB32);
  const QColor paper(255, 0, 255);
  image.fill(paper);
  widget->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  std::vector<bool> inked(static_cast<std::size_t>(image.width()), false);
  for (int x = 0; x < image.width(); ++x) {
    for (int y = 0; y < image.height(); ++y) {
      if (image.pixelColor(x, y) != paper) inked[static_cast<std::size_t>(x)] = true;
    }
  }
  return inked;
}

// Every plate caption shows whole inside its box, also in the font standing in for a missing
// one, where some come out a few pixels wider than their boxes.
TEST_F(GuiTest, APlateCaptionIsNeverCutOffAtItsBoxsEdge) {
  Form form;
  const struct {
    const char* text;
    int width;
  } captions[] = {{"Remove phisically", 104}, {"Remove from the list", 118},
                  {"Run Diablo II", 73},      {"Exit", 23},
                  {"Backup character", 102},  {"Restore character", 103},
                  {"Add to the list", 81},    {"Activate mod", 75}};
  for (const auto& c : captions) {
    SCOPED_TRACE(c.text);
    platform::PlateLabel label(form);
    label.SetBounds(0, 0, c.width, 16);
    label.SetCaption(c.text);
    const std::vector<bool> inked = InkedColumns(WidgetOf(label));
    ASSERT_EQ(inked.size(), static_cast<std::size_t>(c.width));
    EXPECT_FALSE(inked.back()) << "the text runs into the box's last column";
    // The text still fills its box: no caption is squeezed into a corner.
    const auto last = std::find(inked.rbegin(), inked.rend(), true);
    const int ink_width = static_cast<int>(inked.rend() - last);
    EXPECT_GT(ink_width, c.width * 3 / 4);
  }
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

// A window made in its colour and font shows them, and so do the controls made in it.
TEST_F(GuiTest, AWindowMadeInAColourAndFontGivesThemToItsControls) {
  const platform::Font font{"Small Fonts", 9, platform::Color::Yellow(), true};
  Form form(platform::Color::Black(), font);
  platform::Label label(form);
  EXPECT_EQ(form.GetFont(), font);
  EXPECT_EQ(form.GetColor(), platform::Color::Black());
  EXPECT_EQ(label.GetFont(), font);
  for (QWidget* w : {WidgetOf(form), WidgetOf(label)}) {
    const QFontInfo shown(w->font());
    EXPECT_EQ(shown.pixelSize(), 9);
    EXPECT_TRUE(shown.bold());
    EXPECT_EQ(w->palette().color(QPalette::WindowText), QColor(255, 255, 0));
  }
  EXPECT_EQ(WidgetOf(form)->palette().color(QPalette::Window), QColor(Qt::black));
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
