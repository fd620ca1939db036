// The edit field with its caption, the check box and the push button on Qt 6 Widgets.
#include <QByteArray>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>

#include <memory>

#include "platform/backend.h"
#include "platform/qt_backend.h"
namespace platform {

namespace {

int ShiftState(const QMouseEvent& event) {
  const Qt::KeyboardModifiers keys = event.modifiers();
  const Qt::MouseButtons buttons = event.buttons();
  return platform::ShiftState(
      MouseState{(keys & Qt::ShiftModifier) != 0, (keys & Qt::AltModifier) != 0,
                 (keys & Qt::ControlModifier) != 0, (buttons & Qt::LeftButton) != 0,
                 (buttons & Qt::RightButton) != 0, (buttons & Qt::MiddleButton) != 0});
}

// LabelledEdit

struct EditImpl : Control::Impl {
  ~EditImpl() override { delete label.data(); }
  QPalette::ColorRole BackgroundRole() const override { return QPalette::Base; }
  bool FillsBackground() const override { return false; }
  void Relayout() override;

  QPointer<QLabel> label;
  LabelledEdit::LabelPosition position = LabelledEdit::LabelPosition::Above;
  int spacing = 3;
};

void EditImpl::Relayout() {
  QWidget* const edit = widget;
  QLabel* const caption = label;
  if (edit == nullptr || caption == nullptr) return;
  // The caption follows the field: shown and enabled with it, sized to its text.
  caption->setVisible(!edit->isHidden());
  caption->setEnabled(!edit->testAttribute(Qt::WA_ForceDisabled));
  caption->adjustSize();
  const QRect field = edit->geometry();
  const QSize size = caption->size();
  if (position == LabelledEdit::LabelPosition::Above) {
    caption->move(field.left(), field.top() - spacing - size.height());
  } else {
    caption->move(field.left() - spacing - size.width(),
                  field.top() + (field.height() - size.height()) / 2);
  }
}

class CaptionLabel : public QLabel {
 public:
  CaptionLabel(QWidget* parent, EditImpl* impl) : QLabel(parent), impl_(impl) {
    setTextFormat(Qt::PlainText);
  }

 protected:
  void changeEvent(QEvent* event) override {
    QLabel::changeEvent(event);
    // The inherited font may change after the caption was placed.
    if (event->type() == QEvent::FontChange) impl_->Relayout();
  }

 private:
  EditImpl* impl_;
};

class EditWidget : public QLineEdit {
 public:
  EditWidget(QWidget* parent, const Control::Impl* impl) : QLineEdit(parent), impl_(impl) {
    setMouseTracking(true);
  }

 protected:
  void mouseMoveEvent(QMouseEvent* event) override {
    QLineEdit::mouseMoveEvent(event);
    if (impl_->owner == nullptr) return;
    const QPoint at = event->position().toPoint();
    static_cast<LabelledEdit*>(impl_->owner)->MouseMove(ShiftState(*event), at.x(), at.y());
  }

 private:
  const Control::Impl* impl_;
};

}  // namespace

// LabelledEdit

Control::Impl* NewEditImpl(Control& parent) {
  auto impl = std::make_unique<EditImpl>();
  impl->widget = new EditWidget(ContainerOf(parent), impl.get());
  impl->label = new CaptionLabel(ContainerOf(parent), impl.get());
  UseWindowStyle(*impl->label);
  impl->label->show();
  return impl.release();
}

namespace {
QLineEdit* EditOf(const Control& control) {
  return static_cast<QLineEdit*>(control.impl()->widget.data());
}
}  // namespace

// The bytes a field was given, kept beside its text: a path that is no valid UTF-8 (a folder
// named in another encoding) has no exact text, and reads back as given while it is shown.
constexpr const char* kGivenBytes = "tandrivel_given_bytes";

void LabelledEdit::SetText(const std::string& text) {
  if (QLineEdit* edit = EditOf(*this)) {
    edit->setText(ToQt(text));
    edit->setProperty(kGivenBytes, QByteArray(text.data(), static_cast<qsizetype>(text.size())));
    edit->setCursorPosition(0);  // a long path shows its beginning
  }
}

std::string LabelledEdit::Text() const {
  const QLineEdit* edit = EditOf(*this);
  if (edit == nullptr) return {};
  const QByteArray given = edit->property(kGivenBytes).toByteArray();
  if (!given.isEmpty() && QString::fromUtf8(given) == edit->text()) return given.toStdString();
  return FromQt(edit->text());
}

void LabelledEdit::SetReadOnly(bool read_only) {
  if (QLineEdit* edit = EditOf(*this)) edit->setReadOnly(read_only);
}

bool LabelledEdit::ReadOnly() const {
  const QLineEdit* edit = EditOf(*this);
  return edit != nullptr && edit->isReadOnly();
}

void LabelledEdit::SetBorder(bool border) {
  if (QLineEdit* edit = EditOf(*this)) edit->setFrame(border);
}

void LabelledEdit::SetLabel(const std::string& caption, LabelPosition position, int spacing) {
  auto* impl = static_cast<EditImpl*>(this->impl());
  impl->position = position;
  impl->spacing = spacing;
  if (impl->label) impl->label->setText(ToQt(caption));
  // The caption names the field to assistive technology, and is read as its name only.
  if (impl->widget) impl->widget->setAccessibleName(ToQt(caption));
  if (impl->label && impl->widget) {
    impl->label->setBuddy(impl->widget);
    impl->label->setProperty(kNotReadAlone, true);
  }
  impl->Relayout();
}

std::string LabelledEdit::LabelCaption() const {
  const auto* impl = static_cast<const EditImpl*>(this->impl());
  return impl->label ? FromQt(impl->label->text()) : std::string();
}

// CheckBox and PushButton

namespace {
// A push button draws its caption in the system's button text colour, whatever the font's.
struct ButtonImpl : Control::Impl {
  QPalette::ColorRole BackgroundRole() const override { return QPalette::Button; }
  bool ShowsFontColor() const override { return false; }
};

template <class ImplT, class ButtonT>
std::unique_ptr<Control::Impl> MakeButton(Control& parent) {
  auto impl = std::make_unique<ImplT>();
  impl->widget = new ButtonT(ContainerOf(parent));
  auto* button = static_cast<ButtonT*>(impl->widget.data());
  const Control::Impl* raw = impl.get();
  // `clicked` comes from the user only, not from a change made in code.
  QObject::connect(button, &ButtonT::clicked, button, [raw] { ClickOwner(raw); });
  return impl;
}
}  // namespace

namespace {
// The box of a check box is white with a black tick whatever the colours around it: in the
// window's light text colour the tick would hardly show on the white box.
struct CheckBoxImpl : Control::Impl {
  void AdjustPalette(QPalette& palette) const override {
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
      palette.setColor(group, QPalette::Base, Qt::white);
      palette.setColor(group, QPalette::Text, Qt::black);
      palette.setColor(group, QPalette::WindowText, Qt::black);
    }
  }
};
}  // namespace

Control::Impl* NewCheckBoxImpl(Control& parent) {
  return MakeButton<CheckBoxImpl, QCheckBox>(parent).release();
}

bool CheckBox::Checked() const {
  const auto* box = static_cast<const QCheckBox*>(impl()->widget.data());
  return box != nullptr && box->isChecked();
}

void CheckBox::SetChecked(bool checked) {
  if (auto* box = static_cast<QCheckBox*>(impl()->widget.data())) box->setChecked(checked);
}

Control::Impl* NewPushButtonImpl(Control& parent) {
  auto impl = MakeButton<ButtonImpl, QPushButton>(parent);
  static_cast<QPushButton*>(impl->widget.data())->setAutoDefault(false);
  return impl.release();
}

void PushButton::SetCaption(const std::string& caption) {
  if (auto* button = static_cast<QPushButton*>(impl()->widget.data())) {
    button->setText(ToQt(caption));
  }
}

std::string PushButton::Caption() const {
  const auto* button = static_cast<const QPushButton*>(impl()->widget.data());
  return button != nullptr ? FromQt(button->text()) : std::string();
}

}  // namespace platform
