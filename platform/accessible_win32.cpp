// What assistive technology (a screen reader) learns about the controls on Windows: each
// control's window answers with the system's own accessible object, given the control's name,
// a plate answers as a push button with its caption, its state and its press, a list's rows by
// their items, and a check list's rows as check boxes, ticked or not.
// <windows.h> comes first: the other Windows headers build on it.
#include "platform/win32_backend.h"

#include <oleacc.h>

#include <string>

namespace platform {

namespace {

// The accessibility library and the text function it needs, loaded at the first question: a
// program that no screen reader asks never loads them.
struct Oleacc {
  decltype(&CreateStdAccessibleObject) create_standard = nullptr;
  decltype(&LresultFromObject) result_from_object = nullptr;
  decltype(&SysAllocString) alloc_string = nullptr;
};

const Oleacc& TheOleacc() {
  static const Oleacc library = [] {
    Oleacc found;
    HMODULE oleacc = LoadLibraryW(L"oleacc.dll");
    HMODULE oleaut = LoadLibraryW(L"oleaut32.dll");
    if (oleacc == nullptr || oleaut == nullptr) return found;
    found.create_standard = reinterpret_cast<decltype(&CreateStdAccessibleObject)>(
        reinterpret_cast<void*>(GetProcAddress(oleacc, "CreateStdAccessibleObject")));
    found.result_from_object = reinterpret_cast<decltype(&LresultFromObject)>(
        reinterpret_cast<void*>(GetProcAddress(oleacc, "LresultFromObject")));
    found.alloc_string = reinterpret_cast<decltype(&SysAllocString)>(
        reinterpret_cast<void*>(GetProcAddress(oleaut, "SysAllocString")));
    return found;
  }();
  return library;
}

bool IsSelf(const VARIANT& child) { return child.vt == VT_I4 && child.lVal == CHILDID_SELF; }

// The system's object for the window, with the control's name, and a plate's role, state and
// action, put over it. (A COM interface has no virtual destructor: the object ends itself in
// Release, so the warning about it does not apply.) The control is looked up by its window at every
// question, so an object a screen reader keeps after the control is gone answers as the bare
// window.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
class ControlAccessible final : public IAccessible {
 public:
  ControlAccessible(HWND hwnd, IAccessible* standard) : hwnd_(hwnd), standard_(standard) {}
  ControlAccessible(const ControlAccessible&) = delete;
  ControlAccessible& operator=(const ControlAccessible&) = delete;

  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    if (iid == __uuidof(IUnknown) || iid == __uuidof(IDispatch) || iid == __uuidof(IAccessible)) {
      *out = static_cast<IAccessible*>(this);
      AddRef();
      return S_OK;
    }
    // The window and the children come from the system's object; nothing else does (the
    // marshalling of the answer asks for more and must find this object's answers only).
    if (iid == __uuidof(IOleWindow) || iid == __uuidof(IEnumVARIANT)) {
      return standard_->QueryInterface(iid, out);
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++references_); }
  ULONG STDMETHODCALLTYPE Release() override {
    const long left = --references_;
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
  }

  // IDispatch
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    return standard_->GetTypeInfoCount(count);
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID locale, ITypeInfo** info) override {
    return standard_->GetTypeInfo(index, locale, info);
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID locale,
                                          DISPID* ids) override {
    return standard_->GetIDsOfNames(iid, names, count, locale, ids);
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID iid, LCID locale, WORD flags,
                                   DISPPARAMS* params, VARIANT* result, EXCEPINFO* exception,
                                   UINT* argument) override {
    return standard_->Invoke(id, iid, locale, flags, params, result, exception, argument);
  }

  // IAccessible: what the control says of itself.
  HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) override {
    if (const ListBox* list = ListOf(child); list != nullptr && name != nullptr) {
      // The rows are drawn by the program and hold no text of their own: each is named by its
      // item.
      return Text(list->Item(child.lVal - 1), name);
    }
    const Control::Impl* impl = Own(child);
    if (impl == nullptr || impl->accessible_name.empty() || name == nullptr) {
      return standard_->get_accName(child, name);
    }
    return Text(impl->accessible_name, name);
  }
  HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* role) override {
    if (ListOf(child) != nullptr && role != nullptr) {
      // A row of a check list is a check box: it can be ticked, whether it is or not.
      role->vt = VT_I4;
      role->lVal = CheckListOf(child) != nullptr ? ROLE_SYSTEM_CHECKBUTTON : ROLE_SYSTEM_LISTITEM;
      return S_OK;
    }
    if (Plate(child) == nullptr || role == nullptr) return standard_->get_accRole(child, role);
    role->vt = VT_I4;
    role->lVal = Plate(child)->link ? ROLE_SYSTEM_LINK : ROLE_SYSTEM_PUSHBUTTON;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* state) override {
    if (const ListBox* list = ListOf(child); list != nullptr && state != nullptr) {
      // A row can be selected and take the keyboard; a check list's row says whether it is
      // ticked.
      const int row = child.lVal - 1;
      long bits = STATE_SYSTEM_SELECTABLE | STATE_SYSTEM_FOCUSABLE;
      if (list->ItemIndex() == row) {
        bits |= STATE_SYSTEM_SELECTED;
        if (GetFocus() == hwnd_) bits |= STATE_SYSTEM_FOCUSED;
      }
      const auto* checks = dynamic_cast<const CheckListBox*>(list);
      if (checks != nullptr && checks->Checked(row)) bits |= STATE_SYSTEM_CHECKED;
      if (!ShownAndEnabled(*ImplOfWindow(hwnd_))) bits |= STATE_SYSTEM_UNAVAILABLE;
      state->vt = VT_I4;
      state->lVal = bits;
      return S_OK;
    }
    const Control::Impl* plate = Plate(child);
    if (plate == nullptr || state == nullptr) return standard_->get_accState(child, state);
    long bits = STATE_SYSTEM_FOCUSABLE;
    if (plate->link) bits |= STATE_SYSTEM_LINKED;
    if (!ShownAndEnabled(*plate)) bits |= STATE_SYSTEM_UNAVAILABLE;
    if (!IsWindowVisible(hwnd_)) bits |= STATE_SYSTEM_INVISIBLE;
    if (GetFocus() == hwnd_) bits |= STATE_SYSTEM_FOCUSED;
    state->vt = VT_I4;
    state->lVal = bits;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* action) override {
    if (Plate(child) == nullptr || action == nullptr) {
      return standard_->get_accDefaultAction(child, action);
    }
    return Text(Plate(child)->link ? "Jump" : "Press", action);
  }
  HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override {
    const Control::Impl* plate = Plate(child);
    if (plate == nullptr) return standard_->accDoDefaultAction(child);
    if (!ShownAndEnabled(*plate)) return E_FAIL;
    // Pressed once the question has been answered: the handler may open a box of its own.
    PostMessageW(hwnd_, BM_CLICK, 0, 0);
    return S_OK;
  }

  // IAccessible: the rest is the system's.
  HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) override {
    return standard_->get_accParent(parent);
  }
  HRESULT STDMETHODCALLTYPE get_accChildCount(long* count) override {
    // A list's rows are its children (which the system's object does not know of everywhere).
    const Control::Impl* impl = ImplOfWindow(hwnd_);
    const auto* list = impl != nullptr ? dynamic_cast<const ListBox*>(impl->owner) : nullptr;
    if (list == nullptr || count == nullptr) return standard_->get_accChildCount(count);
    *count = list->Count();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** object) override {
    if (ListOf(child) == nullptr || object == nullptr)
      return standard_->get_accChild(child, object);
    // A row is an element of the list's object, not an object of its own.
    *object = nullptr;
    return S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* value) override {
    return standard_->get_accValue(child, value);
  }
  HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* description) override {
    return standard_->get_accDescription(child, description);
  }
  HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT child, BSTR* help) override {
    return standard_->get_accHelp(child, help);
  }
  HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT child, long* topic) override {
    return standard_->get_accHelpTopic(file, child, topic);
  }
  HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT child, BSTR* shortcut) override {
    return standard_->get_accKeyboardShortcut(child, shortcut);
  }
  HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* focus) override {
    return standard_->get_accFocus(focus);
  }
  HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* selection) override {
    return standard_->get_accSelection(selection);
  }
  HRESULT STDMETHODCALLTYPE accSelect(long flags, VARIANT child) override {
    return standard_->accSelect(flags, child);
  }
  HRESULT STDMETHODCALLTYPE accLocation(long* left, long* top, long* width, long* height,
                                        VARIANT child) override {
    return standard_->accLocation(left, top, width, height, child);
  }
  HRESULT STDMETHODCALLTYPE accNavigate(long direction, VARIANT start, VARIANT* end) override {
    return standard_->accNavigate(direction, start, end);
  }
  HRESULT STDMETHODCALLTYPE accHitTest(long x, long y, VARIANT* child) override {
    return standard_->accHitTest(x, y, child);
  }
  HRESULT STDMETHODCALLTYPE put_accName(VARIANT child, BSTR name) override {
    return standard_->put_accName(child, name);
  }
  HRESULT STDMETHODCALLTYPE put_accValue(VARIANT child, BSTR value) override {
    return standard_->put_accValue(child, value);
  }

 private:
  ~ControlAccessible() { standard_->Release(); }

  // The control, when the question is about the window itself and the control is still there.
  const Control::Impl* Own(const VARIANT& child) const {
    if (!IsSelf(child)) return nullptr;
    const Control::Impl* impl = ImplOfWindow(hwnd_);
    return impl != nullptr && impl->owner != nullptr ? impl : nullptr;
  }
  const Control::Impl* Plate(const VARIANT& child) const {
    const Control::Impl* impl = Own(child);
    return impl != nullptr && impl->shows_parent ? impl : nullptr;
  }

  // The list, when the question is about one of its rows (child 1 for the first) and the
  // control is still there.
  const ListBox* ListOf(const VARIANT& child) const {
    if (child.vt != VT_I4 || child.lVal <= 0) return nullptr;
    const Control::Impl* impl = ImplOfWindow(hwnd_);
    if (impl == nullptr || impl->owner == nullptr) return nullptr;
    const auto* list = dynamic_cast<const ListBox*>(impl->owner);
    return list != nullptr && child.lVal <= list->Count() ? list : nullptr;
  }
  const CheckListBox* CheckListOf(const VARIANT& child) const {
    return dynamic_cast<const CheckListBox*>(ListOf(child));
  }

  static HRESULT Text(const std::string& text, BSTR* out) {
    *out = TheOleacc().alloc_string(Wide(text).c_str());
    return *out != nullptr ? S_OK : E_OUTOFMEMORY;
  }

  long references_ = 1;
  HWND hwnd_;
  IAccessible* standard_;
};
#pragma GCC diagnostic pop

}  // namespace

IAccessible* AccessibleOf(HWND hwnd) {
  const Control::Impl* impl = ImplOfWindow(hwnd);
  if (impl == nullptr || impl->owner == nullptr ||
      (impl->accessible_name.empty() && !impl->shows_parent &&
       dynamic_cast<const ListBox*>(impl->owner) == nullptr)) {
    return nullptr;
  }
  const Oleacc& oleacc = TheOleacc();
  if (oleacc.create_standard == nullptr || oleacc.alloc_string == nullptr) return nullptr;
  IAccessible* standard = nullptr;
  if (FAILED(oleacc.create_standard(hwnd, OBJID_CLIENT, __uuidof(IAccessible),
                                    reinterpret_cast<void**>(&standard))) ||
      standard == nullptr) {
    return nullptr;
  }
  return new ControlAccessible(hwnd, standard);
}

bool AnswerAccessibility(HWND hwnd, WPARAM wparam, LPARAM lparam, LRESULT& result) {
  if (static_cast<LONG>(lparam) != static_cast<LONG>(OBJID_CLIENT)) return false;
  const auto answer_function = TheOleacc().result_from_object;
  if (answer_function == nullptr) return false;
  IAccessible* answer = AccessibleOf(hwnd);
  if (answer == nullptr) return false;
  result = answer_function(__uuidof(IAccessible), wparam, answer);
  answer->Release();
  return result > 0;
}

}  // namespace platform
