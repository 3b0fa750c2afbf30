// The frame every property page of the control is built on: the objects the page edits
// (entry 0 is the control's dispatch), the exchange of controls with properties by name, each
// control's changed state and the controls left out of it, and the runtime library's table for
// the pages that open a report.
//
// Map: PageSite · reading and writing one property by name · Binding (one exchanged control)
// · PageFrame (load, move, validate, apply; changed state; messages; report handles).
#pragma once
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "automation/dispatch.h"
#include "control/bridge/runtime_api.h"
#include "ui/host.h"
#include "ui/property_sheet.h"
#include "ui/window.h"

namespace ktw::control::pages {

// Every page's template is 250 by 110 dialog units.
inline constexpr ui::Rect kPageRect{0, 0, 250, 110};
// The application name the pages give the runtime library, and their message title.
inline constexpr char kAppName[] = "K&V Control";
inline constexpr char kMessageTitle[] = "K&V Report Control";
// A runtime error as the pages read it: the letter "C" means the user cancelled.
inline constexpr uint32_t kCancelledLetter = 'C';

// Buffer sizes the pages hand the runtime library: room for the text and its NUL.
inline constexpr int32_t kPathBuffer = 261;       // a library or report name of 260
inline constexpr int32_t kDataSourceBuffer = 33;  // a data source of 32 (DataSource's limit)
inline constexpr int32_t kTableBuffer = 256;
inline constexpr int32_t kReportErrorSize = 201;  // what a failed report choice is read into
inline constexpr int32_t kMasterTableBuffer = 255;

// What the pages of one sheet share: the objects they edit and the runtime library's table
// (the control's bound table, so the runtime's dialogs run on the caller's host).
struct PageSite {
  std::vector<automation::Dispatch*> objects;
  const bridge::RuntimeApi* api = nullptr;
};

// ---- one property by name, on the first object ----
// Reads the property as type I2, Bstr or Bool (other types read nothing) into *out. A name
// the object does not know, or a failed read, leaves *out untouched; false then.
bool GetPropertyByName(automation::Dispatch* object, std::string_view name,
                       automation::VarType type, automation::Variant* out);
// Writes value, when it is of type I2, I4, Bstr or Bool; other types write nothing. False
// when the name is unknown, the type is not one of those, or the object refused.
bool SetPropertyByName(automation::Dispatch* object, std::string_view name,
                       const automation::Variant& value);

// How a control is exchanged with its property.
enum class Exchange {
  Text,          // an edit's text, at most max characters
  Bool,          // a check box
  InvertedBool,  // a check box meaning the opposite of its property
  ListIndex,     // a drop-down list's selected row as an I2
  Radio,         // a radio group: the checked button's position in `radios`, as an I2
  Short,         // an edit's text as an I2 within [lo, hi]
  Long,          // an edit's text as an I4 within [lo, hi]
};

struct Binding {
  int id;  // the control; for a radio group its first button
  std::string_view property;
  Exchange kind;
  int32_t max = 0;  // Text: the most characters (0: no limit); Short, Long: the range's top
  int32_t lo = 0;   // Short, Long: the range's bottom
  std::vector<int> radios = {};
};

// A page: a PropertyPage whose dialog template is registered elsewhere (one per page file).
class PageFrame : public ui::PropertyPage {
 public:
  PageFrame(PageSite& site, std::string templateName, std::string caption,
            std::vector<Binding> bindings);
  ~PageFrame() override;

  automation::Dispatch* object() const;
  const bridge::RuntimeApi& api() const { return *site_.api; }

  // ---- the exchanged members ----
  std::string& text(int id);
  int32_t& number(int id);  // Bool, InvertedBool: 0 or 1 as the property holds it
  // Properties into the members, for every binding (or only those whose control has not
  // been changed, so that a refresh keeps what the user typed).
  void LoadExchange(bool keepChanged = false);
  // Members into the controls, without marking anything changed.
  void MoveToControls(ui::Dialog& d);
  // Controls into the members with the length and range checks; the first failure is shown
  // (the class library's message), its control gets the focus, and false is returned.
  bool MoveFromControls(ui::Dialog& d);
  // The members of the changed controls to their properties, in binding order.
  void WriteChanged();

  // ---- changed state ----
  void IgnoreApply(int id) { ignored_.insert(id); }
  // Marks a control changed (or not); a changed control makes the page modified.
  void SetControlStatus(int id, bool changed);
  bool ControlChanged(int id) const { return changed_.count(BindingId(id)) != 0; }
  // Sets a control's text without the change being taken as the user's.
  void ShowText(ui::Dialog& d, int id, std::string_view text);

  // ---- the runtime library ----
  // The error of handle (0: of the last failed creation): the message cut to size - 1
  // characters, and the letter.
  std::string RuntimeError(int32_t handle, int32_t size, uint32_t* letter) const;
  void EndHandle(int32_t& handle) const;
  // The report library and name open as a handle (the runtime's choosers stay closed); 0
  // when it cannot be opened.
  int32_t OpenReport(const std::string& library, const std::string& name) const;
  // The runtime's table chooser over report library/name, opened on initial (on the
  // report's master table when initial is empty and master_if_empty). True with the table
  // picked; any failure but the user's cancel is shown in a message.
  bool PickTable(ui::Dialog& d, const std::string& library, const std::string& name,
                 const std::string& initial, bool master_if_empty, std::string* chosen) const;
  // text followed by suffix, cut to size - 1 characters as a buffer of size would hold it.
  static std::string Suffixed(std::string text, std::string_view suffix, size_t size);
  // A message box over the page (the stop icon unless told).
  int Message(ui::Dialog& d, std::string_view text, std::string_view caption,
              uint32_t type = ui::MB_ICONHAND) const;

  // ---- DialogHandler and PropertyPage ----
  bool OnInit(ui::Dialog& d) final;
  bool OnCommand(ui::Dialog& d, int id, int code) final;
  void OnShow(ui::Dialog& d) override;
  bool OnApply(ui::Dialog& d) final;
  void OnDestroy(ui::Dialog& d) final;
  // The page's dialog while it exists.
  ui::Dialog* dialog() const { return dialog_; }

 protected:
  // Before the exchange fills the controls: the rows of fixed lists.
  virtual void PrepareControls(ui::Dialog&) {}
  // After the exchange filled the controls.
  virtual void InitPage(ui::Dialog&) {}
  // A command from a control, after the frame marked it changed (unless it is ignored).
  virtual void PageCommand(ui::Dialog&, int /*id*/, int /*code*/) {}
  // Apply after the controls were moved and checked: by default the changed members are
  // written. False keeps the page open.
  virtual bool ApplyPage(ui::Dialog&) {
    WriteChanged();
    return true;
  }
  // The page is closing (its sheet is destroyed).
  virtual void ClosePage() {}

 private:
  struct Member {
    std::string text;
    int32_t number = 0;
  };
  int BindingId(int controlId) const;  // a radio button stands for its group's first button
  const Binding* Find(int id) const;
  Member& MemberOf(int id);

  PageSite& site_;
  std::vector<Binding> bindings_;
  std::vector<Member> members_;
  std::set<int> ignored_;
  std::set<int> changed_;
  int quiet_ = 0;  // inside ShowText and MoveToControls: changes are the page's own
  ui::Dialog* dialog_ = nullptr;
};

}  // namespace ktw::control::pages
