// The page frame: exchange by property name, changed state, validation messages and the
// runtime library's errors.
#include "control/pages/page_frame.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "control/pages/pages.h"
#include "platform/text.h"
#include "ui/host.h"

namespace ktw::control::pages {

namespace {

namespace ac = automation;
using ac::Variant;
using ac::VarType;

// The class library's validation messages.
constexpr char kTooLong[] = "Please enter no more than %d characters.";
constexpr char kNotInteger[] = "Please enter an integer.";
constexpr char kOutOfRange[] = "Please enter an integer between %d and %d.";

// Replaces each %d with the next value, so kOutOfRange with 1 and 99 ends in "between 1 and 99."
// Once the values run out, a further %d is copied as it stands.
std::string Fill(std::string_view pattern, std::initializer_list<int32_t> values) {
  std::string out;
  auto v = values.begin();
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] == 'd' && v != values.end()) {
      out += std::to_string(*v++);
      ++i;
    } else {
      out += pattern[i];
    }
  }
  return out;
}

// Looks up the name, gets the property and converts it to the type asked for. A null object or a
// failure at any step returns false, and out is assigned only at the end, so the caller's value
// survives.
bool Read(ac::Dispatch* object, std::string_view name, VarType type, Variant* out) {
  if (object == nullptr) return false;
  ac::DISPID id = ac::DISPID_UNKNOWN;
  if (object->GetIDOfName(name, &id) != ac::S_OK) return false;
  Variant value;
  ac::ExcepInfo excep;
  if (object->Invoke(id, ac::InvokeKind::PropertyGet, {}, &value, &excep) != ac::S_OK) return false;
  Variant converted;
  if (ac::ChangeType(value, type, &converted) != ac::S_OK) return false;
  *out = std::move(converted);
  return true;
}

// Sets the property by name, with the value as the single argument; false for a null object, an
// unknown name or a failed call.
bool Write(ac::Dispatch* object, std::string_view name, const Variant& value) {
  if (object == nullptr) return false;
  ac::DISPID id = ac::DISPID_UNKNOWN;
  if (object->GetIDOfName(name, &id) != ac::S_OK) return false;
  ac::ExcepInfo excep;
  const Variant args[] = {value};
  return object->Invoke(id, ac::InvokeKind::PropertyPut, args, nullptr, &excep) == ac::S_OK;
}

// The type a binding's property is read as. Short, ListIndex and Radio share the default, I2; the
// default branches in LoadExchange and WriteChanged must agree with it.
VarType TypeOf(Exchange kind) {
  switch (kind) {
    case Exchange::Text:
      return VarType::Bstr;
    case Exchange::Bool:
    case Exchange::InvertedBool:
      return VarType::Bool;
    case Exchange::Long:
      return VarType::I4;
    default:
      return VarType::I2;
  }
}

// Decimal digits with an optional sign and blanks around them, as the class library reads a
// number field.
bool ParseInteger(std::string_view text, int64_t* out) {
  text = platform::Trim(text, platform::kSpaces);
  // from_chars accepts a minus sign but not a plus, so the plus is removed first.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *out);
  // The whole text must be used up, so "12a" fails. The 64-bit result lets 3000000000 parse, and
  // the user then gets the message about the range and not the one about integers.
  return ec == std::errc() && end == text.data() + text.size();
}

// Changes the page makes to its own controls while this lives are not the user's, whichever
// way the filling leaves.
class QuietChanges {
 public:
  // A counter and not a flag, so that quiet stretches can nest; changes count as the user's again
  // when the outermost one ends.
  explicit QuietChanges(int& depth) : depth_(depth) { ++depth_; }
  QuietChanges(const QuietChanges&) = delete;
  QuietChanges& operator=(const QuietChanges&) = delete;
  ~QuietChanges() { --depth_; }

 private:
  int& depth_;
};

}  // namespace

bool GetPropertyByName(ac::Dispatch* object, std::string_view name, VarType type, Variant* out) {
  // I4 is refused here. Long bindings are still read, because LoadExchange calls Read directly.
  if (type != VarType::I2 && type != VarType::Bstr && type != VarType::Bool) return false;
  return Read(object, name, type, out);
}

bool SetPropertyByName(ac::Dispatch* object, std::string_view name, const Variant& value) {
  switch (value.type()) {
    case VarType::I2:
    case VarType::I4:
    case VarType::Bstr:
    case VarType::Bool:
      return Write(object, name, value);
    default:
      return false;
  }
}

// members_[i] holds the value of bindings_[i] throughout. The size is taken from bindings_, since
// the parameter has been moved from by then, so bindings_ must be declared before members_.
PageFrame::PageFrame(PageSite& site, std::string templateName, std::string caption,
                     std::vector<Binding> bindings)
    : PropertyPage(std::move(templateName), std::move(caption)),
      site_(site),
      bindings_(std::move(bindings)),
      members_(bindings_.size()) {}

PageFrame::~PageFrame() = default;

// The page works on the first object of the site. Without one this is null, and property reads and
// writes simply return false.
ac::Dispatch* PageFrame::object() const {
  return site_.objects.empty() ? nullptr : site_.objects.front();
}

// Maps any radio of a group to the id of its binding, so a click on the second button marks the
// whole group as changed. Other ids come back unchanged.
int PageFrame::BindingId(int controlId) const {
  for (const Binding& b : bindings_)
    if (std::find(b.radios.begin(), b.radios.end(), controlId) != b.radios.end()) return b.id;
  return controlId;
}

const Binding* PageFrame::Find(int id) const {
  for (const Binding& b : bindings_)
    if (b.id == id) return &b;
  return nullptr;
}

PageFrame::Member& PageFrame::MemberOf(int id) {
  for (size_t i = 0; i < bindings_.size(); ++i)
    if (bindings_[i].id == id) return members_[i];
  // A page asks only for its own bindings; a wrong id is a programming error.
  throw std::logic_error("no exchanged control " + std::to_string(id));
}

// Assigning through these references changes the member only. To have the value written, the page
// must also call SetControlStatus.
std::string& PageFrame::text(int id) { return MemberOf(id).text; }
int32_t& PageFrame::number(int id) { return MemberOf(id).number; }

// Reads the bound properties into the members, without touching the controls. With keepChanged,
// bindings the user has changed and not yet applied are passed over.
void PageFrame::LoadExchange(bool keepChanged) {
  for (size_t i = 0; i < bindings_.size(); ++i) {
    const Binding& b = bindings_[i];
    if (keepChanged && changed_.count(b.id)) continue;
    Variant v;
    if (!Read(object(), b.property, TypeOf(b.kind), &v)) continue;  // the member stays
    switch (b.kind) {
      case Exchange::Text:
        members_[i].text = v.bstr();
        break;
      case Exchange::Bool:
      case Exchange::InvertedBool:
        // An inverted binding keeps the property's own value here; the inversion happens only on
        // the way to and from the check box.
        members_[i].number = v.boolean() ? 1 : 0;
        break;
      case Exchange::Long:
        members_[i].number = v.i4();
        break;
      default:
        members_[i].number = v.i2();
        break;
    }
  }
}

void PageFrame::MoveToControls(ui::Dialog& d) {
  // Filling the controls can raise the same notifications as typing, and those must not mark the
  // bindings as changed.
  QuietChanges quiet(quiet_);
  for (size_t i = 0; i < bindings_.size(); ++i) {
    const Binding& b = bindings_[i];
    if (changed_.count(b.id)) continue;  // what the user changed stays until it is applied
    const Member& m = members_[i];
    ui::Window* w = d.Child(b.id);
    if (w == nullptr) continue;
    switch (b.kind) {
      case Exchange::Text:
        w->SetText(m.text);
        break;
      case Exchange::Bool:
        w->SetCheck(m.number ? ui::BST_CHECKED : ui::BST_UNCHECKED);
        break;
      case Exchange::InvertedBool:
        w->SetCheck(m.number ? ui::BST_UNCHECKED : ui::BST_CHECKED);
        break;
      case Exchange::ListIndex:
        w->SetCurSel(m.number);
        break;
      case Exchange::Radio:
        // The number is the index of the button to check; one outside the group, such as -1,
        // leaves them all unchecked.
        for (size_t r = 0; r < b.radios.size(); ++r)
          if (ui::Window* button = d.Child(b.radios[r]))
            button->SetCheck(static_cast<int32_t>(r) == m.number ? ui::BST_CHECKED
                                                                 : ui::BST_UNCHECKED);
        break;
      case Exchange::Short:
      case Exchange::Long:
        w->SetText(std::to_string(m.number));
        break;
    }
  }
}

// Checks and collects the values of all bound controls, changed or not. The first bad one shows a
// message, gets the focus and returns false.
bool PageFrame::MoveFromControls(ui::Dialog& d) {
  auto refuse = [&](int id, const std::string& text) {
    Message(d, text, kMessageTitle, ui::MB_ICONEXCLAMATION);
    d.SetFocus(id);
    return false;
  };
  // Values are gathered in a copy and stored only when every control has passed, so a refusal
  // halfway leaves the members as they were.
  std::vector<Member> taken = members_;
  for (size_t i = 0; i < bindings_.size(); ++i) {
    const Binding& b = bindings_[i];
    const ui::Window* w = d.Child(b.id);
    if (w == nullptr) continue;
    Member& m = taken[i];
    switch (b.kind) {
      case Exchange::Text:
        // A maximum of 0 means no limit.
        if (b.max > 0 && w->text().size() > static_cast<size_t>(b.max))
          return refuse(b.id, Fill(kTooLong, {b.max}));
        m.text = w->text();
        break;
      case Exchange::Bool:
        m.number = w->check() == ui::BST_CHECKED ? 1 : 0;
        break;
      case Exchange::InvertedBool:
        m.number = w->check() == ui::BST_CHECKED ? 0 : 1;
        break;
      case Exchange::ListIndex:
        m.number = w->cursel();
        break;
      case Exchange::Radio: {
        // -1 stands for no button checked.
        m.number = -1;
        for (size_t r = 0; r < b.radios.size(); ++r)
          if (const ui::Window* button = d.Child(b.radios[r]);
              button && button->check() == ui::BST_CHECKED)
            m.number = static_cast<int32_t>(r);
        break;
      }
      case Exchange::Short:
      case Exchange::Long: {
        int64_t value = 0;
        if (!ParseInteger(w->text(), &value)) return refuse(b.id, kNotInteger);
        // Both limits are allowed values. Having passed them, the number also fits the 32-bit
        // member.
        if (value < b.lo || value > b.max) return refuse(b.id, Fill(kOutOfRange, {b.lo, b.max}));
        m.number = static_cast<int32_t>(value);
        break;
      }
    }
  }
  members_ = std::move(taken);
  return true;
}

// Writes the members whose bindings are marked changed, in binding order. It uses the members and
// not the controls, so MoveFromControls must have run first, as OnApply ensures.
void PageFrame::WriteChanged() {
  for (size_t i = 0; i < bindings_.size(); ++i) {
    const Binding& b = bindings_[i];
    if (!changed_.count(b.id)) continue;
    const Member& m = members_[i];
    switch (b.kind) {
      case Exchange::Text:
        Write(object(), b.property, Variant::Bstr(m.text));
        break;
      case Exchange::Bool:
      case Exchange::InvertedBool:
        Write(object(), b.property, Variant::Bool(m.number != 0));
        break;
      case Exchange::Long:
        Write(object(), b.property, Variant::I4(m.number));
        break;
      default:
        // Short, ListIndex and Radio values are narrowed to 16 bits, so a Short binding's limits
        // must lie within that range.
        Write(object(), b.property, Variant::I2(static_cast<int16_t>(m.number)));
        break;
    }
  }
}

// Marking a control also marks the page as modified. Clearing the mark leaves the page modified,
// since other controls may still hold changes.
void PageFrame::SetControlStatus(int id, bool changed) {
  const int key = BindingId(id);
  if (changed) {
    changed_.insert(key);
    SetModified(true);
  } else {
    changed_.erase(key);
  }
}

// Sets the text without marking the control. A resulting notification still reaches PageCommand,
// so a page that reacts to edits there needs a guard of its own.
void PageFrame::ShowText(ui::Dialog& d, int id, std::string_view text) {
  QuietChanges quiet(quiet_);
  if (ui::Window* w = d.Child(id)) w->SetText(text);
}

std::string PageFrame::RuntimeError(int32_t handle, int32_t size, uint32_t* letter) const {
  // At least one byte, so that the buffer exists even for a size of 0.
  std::string text(static_cast<size_t>(std::max(size, int32_t{1})), '\0');
  *letter = 0;
  api().getErrorInfo(handle, text.data(), size, letter);
  // Cuts the text at the first terminator; if there is none, find returns npos and min keeps the
  // full length.
  text.resize(std::min(text.find('\0'), text.size()));
  return text;
}

void PageFrame::EndHandle(int32_t& handle) const {
  // The handle is zeroed after it is ended, so a second call does nothing.
  if (handle == 0) return;
  api().endReport(handle);
  handle = 0;
}

// Opens the report and returns its handle, which the caller must pass to EndHandle; 0 means
// failure.
int32_t PageFrame::OpenReport(const std::string& library, const std::string& name) const {
  std::string lib(kPathBuffer, '\0'), report(kPathBuffer, '\0');
  // Copying at most kPathBuffer - 1 characters leaves the last byte zero, so a longer path is cut
  // but still terminated.
  library.copy(lib.data(), kPathBuffer - 1);
  name.copy(report.data(), kPathBuffer - 1);
  return api().chooseReport(kAppName, lib.data(), kPathBuffer, report.data(), kPathBuffer, nullptr,
                            nullptr, nullptr, 0);
}

// Lets the user pick one of the report's tables. The report is opened for the call and ended
// again, and chosen is written only when true is returned.
bool PageFrame::PickTable(ui::Dialog& d, const std::string& library, const std::string& name,
                          const std::string& initial, bool master_if_empty,
                          std::string* chosen) const {
  if (name.empty()) {
    Message(d, kNoReport, kChooseMasterTableFailed);
    return false;
  }
  int32_t h = OpenReport(library, name);
  uint32_t letter = 0;
  if (h == 0) {
    Message(d,
            Suffixed(RuntimeError(0, kTableBuffer, &letter), kWhileObtainingHandle, kTableBuffer),
            kMessageTitle);
    return false;
  }
  std::array<char, kTableBuffer> table{};
  std::array<char, kDataSourceBuffer> second{};
  // The chooser starts from the caller's text. The master table is used only if that text is empty
  // and the caller asked for it.
  if (!initial.empty() || !master_if_empty)
    initial.copy(table.data(), table.size() - 1);
  else
    api().getMasterTableName(h, table.data(), kMasterTableBuffer);
  const bool picked = api().chooseTable(h, table.data(), kTableBuffer, second.data(),
                                        kDataSourceBuffer, nullptr, nullptr);
  if (picked) {
    *chosen = std::string(table.data(), strnlen(table.data(), table.size()));
  } else {
    // The error has to be read before EndHandle closes the handle it belongs to. Cancelling
    // returns false without a message.
    const std::string error = RuntimeError(h, kTableBuffer, &letter);
    if (letter != kCancelledLetter)
      Message(d, Suffixed(error, kWhileChoosingTable, kTableBuffer), kMessageTitle);
  }
  EndHandle(h);
  return picked;
}

// Appends the suffix and cuts the result to what a buffer of the given size holds beside its
// terminator: with size 10, eleven characters become nine. A size of 0 means no cut.
std::string PageFrame::Suffixed(std::string text, std::string_view suffix, size_t size) {
  text += suffix;
  if (size > 0 && text.size() > size - 1) text.resize(size - 1);
  return text;
}

int PageFrame::Message(ui::Dialog& d, std::string_view text, std::string_view caption,
                       uint32_t type) const {
  return ui::CurrentHost().MessageBox(&d, text, caption, type);
}

bool PageFrame::OnInit(ui::Dialog& d) {
  dialog_ = &d;
  // Marks left from an earlier dialog would make MoveToControls skip those controls and leave them
  // unfilled.
  changed_.clear();
  LoadExchange();
  // List rows must exist before MoveToControls can select one by index. InitPage comes last, so a
  // page can build on the filled controls.
  PrepareControls(d);
  MoveToControls(d);
  InitPage(d);
  return false;
}

bool PageFrame::OnCommand(ui::Dialog& d, int id, int code) {
  const bool userChange = code == ui::EN_CHANGE || code == ui::BN_CLICKED ||
                          code == ui::CBN_SELCHANGE || code == ui::CBN_EDITCHANGE;
  // Ignored controls, and changes made while the page fills itself, are not marked. PageCommand
  // below runs in either case, after the mark is set.
  if (userChange && quiet_ == 0 && !ignored_.count(id) && d.Child(id) != nullptr)
    SetControlStatus(id, true);
  PageCommand(d, id, code);
  return true;
}

void PageFrame::OnShow(ui::Dialog& d) {
  // Picks up values changed elsewhere since the page was last shown, but keeps what the user has
  // not yet applied.
  LoadExchange(true);
  MoveToControls(d);
}

bool PageFrame::OnApply(ui::Dialog& d) {
  // The members must hold the checked values before ApplyPage writes them. If either step fails
  // the marks stay, so the next apply tries the same changes again.
  if (!MoveFromControls(d)) return false;
  if (!ApplyPage(d)) return false;
  changed_.clear();
  return true;
}

void PageFrame::OnDestroy(ui::Dialog&) {
  // Runs before dialog_ is cleared, so the page can still reach its dialog while closing.
  ClosePage();
  dialog_ = nullptr;
}

}  // namespace ktw::control::pages
