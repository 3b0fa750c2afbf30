// The widgets of one top-level dialog.
//
// Map: helpers (texts, mnemonics, signatures) · TopWindow · creating a widget for each window
// class and wiring its signals to the model's input · Sync: the top-level window, the menu bar,
// each control's state, the focus.
#include "dialog_view.h"

#include <QAction>
#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QStyle>
#include <QTabBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QWindowStateChangeEvent>
#include <algorithm>
#include <iterator>

#include "text_convert.h"
#include "ui/month_calendar.h"

namespace ktw::ui::qt {

namespace {

// Icons are drawn at the size the platform's icon controls have.
constexpr int kIconPixels = 32;

// A label's text as drawn: "&x" underlines nothing here (the label's mnemonic is the model's),
// "&&" is one ampersand; SS_NOPREFIX labels show the text as it is.
QString LabelText(const Window& w) {
  // The low-level rule for everything else: an ampersand is dropped unless it is the first of a
  // pair, and the second of a pair is kept. "Save && E&xit" becomes "Save & Exit", and a lone
  // ampersand at the end of the text disappears.
  if (w.style() & SS_NOPREFIX) return ToQt(w.text());
  std::string out;
  const std::string& t = w.text();
  for (size_t i = 0; i < t.size(); ++i) {
    // Stepping over the first ampersand lets the second be appended below as an ordinary
    // character, so it is not read as the start of another prefix.
    if (t[i] == '&' && i + 1 < t.size())
      ++i;
    else if (t[i] == '&')
      continue;
    out += t[i];
  }
  return ToQt(out);
}

// The two low bits hold the kind of combo box as a number, not as separate flags, so they are
// masked and compared whole. Testing with a plain "&" would also match the other kinds.
bool IsComboDropDownList(const Window& w) { return (w.style() & 0x3) == CBS_DROPDOWNLIST; }

bool IsTristate(const Window& w) {
  const uint32_t kind = w.button_kind();
  return kind == BS_3STATE || kind == BS_AUTO3STATE;
}

// Any value other than the two named ones is drawn as unchecked.
Qt::CheckState CheckStateOf(int check) {
  switch (check) {
    case BST_CHECKED:
      return Qt::Checked;
    case BST_INDETERMINATE:
      return Qt::PartiallyChecked;
    default:
      return Qt::Unchecked;
  }
}

// A toolbar image index (1-based) drawn with one of the style's own pictures: the program's
// bitmap strip is not loaded, and a clear picture for each index tells the buttons apart.
constexpr QStyle::StandardPixmap kToolbarPictures[] = {
    QStyle::SP_FileIcon,
    QStyle::SP_FileDialogNewFolder,
    QStyle::SP_FileDialogDetailedView,
    QStyle::SP_FileDialogContentsView,
    QStyle::SP_TrashIcon,
    QStyle::SP_BrowserReload,
    QStyle::SP_ComputerIcon,
    QStyle::SP_DialogOpenButton,
    QStyle::SP_DialogSaveButton,
    QStyle::SP_DialogHelpButton,
};
// The dynamic property a toolbar's frame keeps its shape in (ToolbarShape).
constexpr char kShapeProperty[] = "ktwToolbarShape";
constexpr int kToolbarPictureCount = static_cast<int>(std::size(kToolbarPictures));

// Image 1 takes the first picture and image 10 the last; image 11 wraps round to the first again.
// Zero or less gives a null icon, which SyncToolbar takes as the sign to show the button's text
// instead.
QIcon ToolbarPicture(const QStyle& style, int image) {
  if (image <= 0) return {};
  return style.standardIcon(kToolbarPictures[(image - 1) % kToolbarPictureCount]);
}

// What a toolbar's row is built from: the buttons' kinds and pictures. Tooltips and enabled
// states change in place.
std::string ToolbarShape(const Window& w) {
  // With 16 by 15 images, a button with image 1, a separator and a button with image 3 give "16x15
  // 1| 3". Anything added here makes the whole row be rebuilt when it changes, so put in only what
  // cannot be updated in place.
  std::string out = std::to_string(w.images.cx) + "x" + std::to_string(w.images.cy);
  for (const ToolbarButton& b : w.toolbar_buttons)
    out += b.separator ? std::string("|") : " " + std::to_string(b.image);
  return out;
}

// What a menu says, so that the menu bar is built again only when it changed.
void Describe(const std::vector<MenuItem>& items, std::string& out) {
  // Appends to one string through all levels. A checked, enabled item 7 called "Open" without
  // children gives "7ceOpen{}"; the braces keep a nested item apart from one that follows at the
  // same level.
  for (const MenuItem& m : items) {
    out += std::to_string(m.id) + (m.separator ? "-" : "") + (m.checked ? "c" : "") +
           (m.enabled ? "e" : "") + m.caption + "{";
    Describe(m.items, out);
    out += "}";
  }
}

// Check boxes and radio buttons take a click anywhere in their rectangle, as the platform's
// buttons do; Qt's own take it on the box and the label only.
class WholeCheckBox : public QCheckBox {
 public:
  using QCheckBox::QCheckBox;

 protected:
  bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
};
class WholeRadioButton : public QRadioButton {
 public:
  using QRadioButton::QRadioButton;

 protected:
  bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
};

}  // namespace

// Builds the menu level by level and reports a choice through the one callback, by item id. An
// item that has children becomes a submenu, and its own id is not reported.
void FillMenu(QMenu* menu, const std::vector<MenuItem>& items,
              const std::function<void(int)>& chosen) {
  for (const MenuItem& m : items) {
    if (m.separator) {
      menu->addSeparator();
      continue;
    }
    if (!m.items.empty()) {
      QMenu* sub = menu->addMenu(ToQt(m.caption));
      sub->setEnabled(m.enabled);
      FillMenu(sub, m.items, chosen);
      continue;
    }
    QAction* a = menu->addAction(ToQt(m.caption));
    a->setData(m.id);
    a->setEnabled(m.enabled);
    // Only an item that is checked in the model is made checkable. A change of the mark changes
    // the text from Describe, so the menu bar gets new actions instead of having these updated.
    a->setCheckable(m.checked);
    a->setChecked(m.checked);
    // The id is copied because the action can fire long after this loop, when the reference to the
    // model's item may no longer hold. The menu is the connection's context, so the connection
    // ends with it.
    const int id = m.id;
    QObject::connect(a, &QAction::triggered, menu, [chosen, id] { chosen(id); });
  }
}

// ---- TopWindow ----

void TopWindow::closeEvent(QCloseEvent* e) {
  // The model decides: the handler may refuse, and an ended dialog is closed by its loop.
  e->ignore();
  // The view can be gone while this widget still receives events, since the view's destructor only
  // schedules the deletion; hence the null test here and in the two handlers below.
  if (view_) view_->OnCloseBox();
}

// Qt's own handling runs first. A state set by SyncTop arrives here as well, because blocking
// signals does not block events; OnStateChanged drops it by looking at syncing_.
void TopWindow::changeEvent(QEvent* e) {
  QWidget::changeEvent(e);
  if (view_ && e->type() == QEvent::WindowStateChange) view_->OnStateChanged();
}

void TopWindow::moveEvent(QMoveEvent* e) {
  QWidget::moveEvent(e);
  if (view_) view_->OnMoved();
}

// ---- the view ----

DialogView::DialogView(Dialog& dlg, ViewOwner& owner, bool modal, QWidget* ownerWidget)
    : dlg_(dlg), owner_(owner), modal_(modal), ownerWidget_(ownerWidget) {
  // One dialog has two widgets: the top-level window and the client area inside it that holds the
  // controls. WidgetOf gives the top-level one, while WindowOf leads from either back to the
  // dialog. The separate client area lets a menu bar take room above the controls without shifting
  // their coordinates.
  top_ = new TopWindow(this);
  top_->setObjectName(QString::fromStdString(dlg.template_name()));
  // Closing must not delete the widget, since the view keeps pointers to it and its children until
  // its own destructor runs.
  top_->setAttribute(Qt::WA_DeleteOnClose, false);
  // Modality has to be set while the window is still hidden; Qt does not apply a change to a
  // visible one.
  if (modal_) top_->setWindowModality(Qt::ApplicationModal);
  client_ = new QWidget(top_);
  client_->setObjectName(QStringLiteral("client"));
  widgets_[&dlg_] = top_;
  windows_[top_] = &dlg_;
  windows_[client_] = &dlg_;
}

DialogView::~DialogView() {
  // The widgets may still be inside one of their own signals; they go when the loop comes back
  // to them, and say nothing more to a model whose windows are going.
  top_->Detach();
  for (auto& [w, widget] : widgets_) widget->blockSignals(true);
  // The menu bar belongs to no model window and so is not in widgets_; it needs its own call.
  if (menuBar_) menuBar_->blockSignals(true);
  top_->hide();
  top_->deleteLater();
}

QWidget* DialogView::WidgetOf(const Window* w) const {
  auto it = widgets_.find(w);
  return it == widgets_.end() ? nullptr : it->second;
}

// Climbs from any widget to the nearest one that stands for a model window. Controls made of
// several widgets need this: the line edit inside a combo box, or the tab bar inside a tab
// control, is not in the map itself but leads to the control that holds it.
Window* DialogView::WindowOf(const QWidget* widget) const {
  for (const QWidget* p = widget; p; p = p->parentWidget()) {
    auto it = windows_.find(p);
    if (it != windows_.end()) return it->second;
    if (p == top_) break;
  }
  return nullptr;
}

// The window may already be destroyed when this is called from Sync, so w serves only as a key and
// must not be dereferenced here.
void DialogView::Forget(const Window* w) {
  auto it = widgets_.find(w);
  if (it == widgets_.end()) return;
  // Several widgets may map to one window, so the whole reverse map is searched and not just the
  // entry for the main widget.
  for (auto r = windows_.begin(); r != windows_.end();)
    r = r->second == w ? windows_.erase(r) : std::next(r);
  it->second->blockSignals(true);
  // Deletion waits for the event loop because the widget may be in the middle of the signal that
  // led to its removal.
  it->second->deleteLater();
  widgets_.erase(it);
}

// Makes the widget for a window seen for the first time and connects its signals. Only what is
// fixed for the widget's life is set here; text, state, place and focus policy are filled in by
// SyncWindow, which SyncChildren calls right afterwards.
QWidget* DialogView::Create(Window& w, QWidget* parent) {
  // Every callback reaches the model by the window's own dialog, so a page's controls talk to
  // the page and a sheet's buttons to the sheet.
  Window* win = &w;
  auto input = [this, win](auto action) {
    // Changes that Sync itself writes into the widgets can set off the same signals as a person's
    // input. Dropping them here keeps the model from being told its own state as if it were new.
    if (syncing_) return;
    // The dialog is looked up when the action runs, not when the signal is connected, and nothing
    // happens if the window has none at that time.
    owner_.Input([win, action] {
      if (Dialog* d = win->OwningDialog()) action(*d);
    });
  };
  const int id = w.id();
  QWidget* widget = nullptr;
  switch (w.cls()) {
    case WindowClass::Dialog: {
      // A page of a property sheet: a plain area that the page's controls sit in.
      widget = new QWidget(parent);
      break;
    }
    case WindowClass::Static: {
      auto* label = new QLabel(parent);
      label->setTextFormat(Qt::PlainText);
      label->setWordWrap(true);
      // Alignment is a number in the two low bits, not a pair of flags. Whatever is neither centre
      // nor right is drawn at the left.
      const uint32_t align = w.style() & 0x3;
      label->setAlignment((align == SS_CENTER  ? Qt::AlignHCenter
                           : align == SS_RIGHT ? Qt::AlignRight
                                               : Qt::AlignLeft) |
                          Qt::AlignTop);
      widget = label;
      break;
    }
    case WindowClass::GroupBox: {
      widget = new QGroupBox(parent);
      break;
    }
    case WindowClass::PushButton:
    case WindowClass::DefaultButton: {
      auto* b = new QPushButton(parent);
      // Qt must not pick a default button by itself; the default follows the model's button kind
      // in SyncWindow.
      b->setAutoDefault(false);
      QObject::connect(b, &QPushButton::clicked, b,
                       [input, id] { input([id](Dialog& d) { d.Click(id); }); });
      widget = b;
      break;
    }
    case WindowClass::CheckBox: {
      auto* b = new WholeCheckBox(parent);
      b->setTristate(IsTristate(w));
      // The clicked signal comes from a click and not from setCheckState, so a state written by
      // SyncWindow is not reported back. Qt has already flipped its own box by then; the next Sync
      // sets it to whatever the model decided.
      QObject::connect(b, &QCheckBox::clicked, b,
                       [input, id] { input([id](Dialog& d) { d.Click(id); }); });
      widget = b;
      break;
    }
    case WindowClass::RadioButton: {
      auto* b = new WholeRadioButton(parent);
      // The model keeps the group's rule (WS_GROUP up to the next WS_GROUP), not Qt.
      b->setAutoExclusive(false);
      QObject::connect(b, &QRadioButton::clicked, b,
                       [input, id] { input([id](Dialog& d) { d.Click(id); }); });
      widget = b;
      break;
    }
    case WindowClass::Edit: {
      if (w.style() & ES_MULTILINE) {
        auto* e = new QPlainTextEdit(parent);
        e->setReadOnly(w.style() & ES_READONLY);
        // Unlike textEdited on a line edit, textChanged also fires when the program sets the text.
        // The early test spares converting the whole text only for input to drop it.
        QObject::connect(e, &QPlainTextEdit::textChanged, e, [this, e, input, id] {
          if (syncing_) return;
          std::string text = FromQt(e->toPlainText());
          std::string crlf;
          // The model gets lines ending in CR LF while Qt uses a bare LF: "a\nb" is passed on as
          // "a\r\nb". SyncWindow takes the CRs out again before it compares, so the two
          // conversions must stay a pair.
          for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
          input([id, crlf](Dialog& d) { d.Type(id, crlf); });
        });
        widget = e;
      } else {
        auto* e = new QLineEdit(parent);
        e->setReadOnly(w.style() & ES_READONLY);
        if (w.style() & ES_PASSWORD) e->setEchoMode(QLineEdit::Password);
        const uint32_t align = w.style() & 0x3;
        e->setAlignment(align == ES_CENTER  ? Qt::AlignHCenter
                        : align == ES_RIGHT ? Qt::AlignRight
                                            : Qt::AlignLeft);
        // This signal is limited to edits made by a person, so setText in SyncWindow does not come
        // back through it.
        QObject::connect(e, &QLineEdit::textEdited, e, [input, id](const QString& s) {
          const std::string text = FromQt(s);
          input([id, text](Dialog& d) { d.Type(id, text); });
        });
        widget = e;
      }
      break;
    }
    case WindowClass::ListBox: {
      auto* l = new QListWidget(parent);
      l->setSelectionMode(QAbstractItemView::SingleSelection);
      QObject::connect(l, &QListWidget::currentRowChanged, l, [input, id](int row) {
        // Row -1 means that no row is current, as after the list is emptied; it is not a choice to
        // pass on.
        if (row >= 0) input([id, row](Dialog& d) { d.Select(id, row); });
      });
      QObject::connect(l, &QListWidget::itemDoubleClicked, l, [l, input, id](QListWidgetItem* it) {
        const int row = l->row(it);
        input([id, row](Dialog& d) { d.DoubleClick(id, row); });
      });
      widget = l;
      break;
    }
    case WindowClass::ComboBox: {
      auto* c = new QComboBox(parent);
      c->setEditable(!IsComboDropDownList(w));
      // Without this, pressing Return in an editable box would add the typed text to Qt's list,
      // and the list would then differ from the model's.
      c->setInsertPolicy(QComboBox::NoInsert);
      // The activated signal reports a choice made by a person, including choosing the current
      // item again; it does not fire for setCurrentIndex.
      QObject::connect(c, &QComboBox::activated, c, [input, id](int row) {
        input([id, row](Dialog& d) { d.Select(id, row); });
      });
      // A drop-down list has no line edit, so there is no typing to connect.
      if (QLineEdit* e = c->lineEdit())
        QObject::connect(e, &QLineEdit::textEdited, c, [input, id](const QString& s) {
          const std::string text = FromQt(s);
          input([id, text](Dialog& d) { d.Type(id, text); });
        });
      widget = c;
      break;
    }
    case WindowClass::ListView: {
      auto* t = new QTreeWidget(parent);
      t->setRootIsDecorated(false);
      t->setSelectionMode(QAbstractItemView::SingleSelection);
      t->setSortingEnabled(false);  // the handler sorts the model's rows on a column click
      t->header()->setSectionsClickable(true);
      t->header()->setStretchLastSection(true);
      QObject::connect(t->header(), &QHeaderView::sectionClicked, t, [input, id](int column) {
        input([id, column](Dialog& d) { d.Notify({id, LVN_COLUMNCLICK, column}); });
      });
      auto rowOf = [t](QTreeWidgetItem* it) { return t->indexOfTopLevelItem(it); };
      auto selectRow = [win](int row) { win->SelectOnlyRow(row); };
      QObject::connect(t, &QTreeWidget::itemClicked, t,
                       [input, id, rowOf, selectRow](QTreeWidgetItem* it, int) {
                         // The row number is taken at once and handed on in place of the item
                         // pointer, since SyncWindow deletes the items whenever it refills the
                         // list.
                         const int row = rowOf(it);
                         // The selection goes into the model before the notification, so that a
                         // handler asking for the selected row finds the one just clicked.
                         input([id, row, selectRow](Dialog& d) {
                           selectRow(row);
                           d.Notify({id, NM_CLICK, row});
                         });
                       });
      QObject::connect(t, &QTreeWidget::itemDoubleClicked, t,
                       [input, id, rowOf, selectRow](QTreeWidgetItem* it, int) {
                         const int row = rowOf(it);
                         input([id, row, selectRow](Dialog& d) {
                           selectRow(row);
                           d.Notify({id, NM_DBLCLK, row});
                         });
                       });
      widget = t;
      break;
    }
    case WindowClass::Tab: {
      // The tab row over a frame; the pages are the sheet's own children drawn above it.
      auto* area = new QWidget(parent);
      auto* frame = new QFrame(area);
      // SyncWindow finds the frame and the bar by the names given here and uses them without a
      // null test, so the names must match on both sides.
      frame->setObjectName(QStringLiteral("pane"));
      frame->setFrameShape(QFrame::StyledPanel);
      auto* bar = new QTabBar(area);
      bar->setObjectName(QStringLiteral("tabs"));
      bar->setDrawBase(false);
      bar->setExpanding(false);
      // A click selects the page in the model, which shows its controls (SetTabPages) and
      // tells the handler (TCN_SELCHANGE).
      QObject::connect(bar, &QTabBar::currentChanged, bar, [input, id](int index) {
        // An index of -1 means that the last tab was removed, which is no choice of page.
        if (index >= 0) input([id, index](Dialog& d) { d.Select(id, index); });
      });
      widget = area;
      break;
    }
    case WindowClass::Toolbar: {
      widget = new QFrame(parent);
      static_cast<QFrame*>(widget)->setFrameShape(QFrame::StyledPanel);
      auto* row = new QHBoxLayout(widget);
      row->setContentsMargins(2, 1, 2, 1);
      row->setSpacing(1);
      // The stretch stays at the end of the row and pushes the buttons to the left. SyncToolbar
      // inserts each button by index, ahead of it.
      row->addStretch();
      break;
    }
    case WindowClass::StatusBar: {
      widget = new QFrame(parent);
      auto* row = new QHBoxLayout(widget);
      row->setContentsMargins(2, 0, 2, 0);
      row->setSpacing(2);
      break;
    }
    case WindowClass::ProgressBar: {
      auto* p = new QProgressBar(parent);
      p->setTextVisible(false);
      widget = p;
      break;
    }
    case WindowClass::MonthCalendar: {
      auto* c = new QCalendarWidget(parent);
      c->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
      QObject::connect(c, &QCalendarWidget::clicked, c, [input, id](QDate day) {
        const CalendarDate date{day.year(), day.month(), day.day()};
        input([id, date](Dialog& d) { ClickCalendarDate(d, id, date); });
      });
      widget = c;
      break;
    }
    case WindowClass::Icon: {
      auto* label = new QLabel(parent);
      label->setPixmap(
          label->style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(kIconPixels));
      widget = label;
      break;
    }
  }
  // From here on the widget is used without a null test, so a new window class needs a case of its
  // own above.
  widget->setObjectName(QStringLiteral("id%1").arg(w.id()));
  if (w.cls() == WindowClass::GroupBox) widget->lower();  // it frames its siblings
  // Both maps are filled together and Forget clears both; WidgetOf and WindowOf rely on their
  // agreeing.
  widgets_[&w] = widget;
  windows_[widget] = &w;
  // A child added to a parent that is already on screen stays hidden until it is shown. SyncWindow
  // then applies the model's visibility.
  widget->show();
  return widget;
}

// ---- model to widgets ----

void DialogView::Sync() {
  // The flag is put back to what it was, not simply cleared, so that a Sync running inside another
  // does not let signals through for the rest of the outer one.
  struct Syncing {
    bool& flag;
    bool was;
    explicit Syncing(bool& f) : flag(f), was(f) { flag = true; }
    ~Syncing() { flag = was; }
  } syncing(syncing_);
  // The menu comes first because SyncTop needs the bar's height to place the client area and size
  // the window.
  SyncMenu();
  std::set<const Window*> seen{&dlg_};
  SyncChildren(dlg_, client_, seen);
  // Windows the model no longer has.
  std::vector<const Window*> gone;
  // The windows are collected before any is forgotten, since Forget erases from the very map this
  // loop walks.
  for (auto& [w, widget] : widgets_)
    if (!seen.count(w)) gone.push_back(w);
  for (const Window* w : gone) Forget(w);
  // The top-level window follows its controls, so that it first appears with them in place. Focus
  // comes last, when the widgets it may move to exist.
  SyncTop();
  SyncFocus(dlg_);
  // A visible page keeps a focus of its own, so it is handled as a dialog in its own right. Just
  // the direct children are looked at.
  for (auto& child : dlg_.children())
    if (child->cls() == WindowClass::Dialog && child->visible())
      SyncFocus(static_cast<Dialog&>(*child));
}

void DialogView::SyncChildren(Window& parent, QWidget* parentWidget,
                              std::set<const Window*>& seen) {
  // Walks the tree from parent to child, since a child's widget is created inside its parent's.
  // Each window met is put in seen, and Sync removes the widgets of those that are not. A window
  // is known by its address and keeps its widget from one Sync to the next.
  for (auto& c : parent.children()) {
    Window& w = *c;
    seen.insert(&w);
    QWidget* widget = WidgetOf(&w);
    if (!widget) widget = Create(w, parentWidget);
    SyncWindow(w, widget);
    // A control may hold controls of its own (a tab page's area, a group box around its
    // buttons): they are drawn inside its widget, at their places in it.
    if (!w.children().empty()) SyncChildren(w, widget, seen);
    // Pages lie over the tab control that frames them.
    if (w.cls() == WindowClass::Dialog) widget->raise();
  }
}

void DialogView::SyncWindow(Window& w, QWidget* widget) {
  // This silences the control's main widget alone. Inner widgets such as a tab bar are objects of
  // their own and get their own blocker below.
  QSignalBlocker block(widget);
  const Rect& r = w.rect();
  QRect geometry(r.x, r.y, r.cx, r.cy);
  if (w.cls() == WindowClass::ComboBox) {
    // The template's height includes the dropped-down list; the closed box is one line.
    geometry.setHeight(std::min(r.cy, widget->sizeHint().height()));
  }
  if (widget->geometry() != geometry) widget->setGeometry(geometry);
  // Asks whether the widget would show if its parent did. Plain isVisible is false for every child
  // of a window not yet shown, so it could not tell a hidden control from one that is waiting.
  if (widget->isVisibleTo(widget->parentWidget()) != w.visible()) widget->setVisible(w.visible());
  if (widget->isEnabled() != w.enabled()) widget->setEnabled(w.enabled());
  const QString tip = ToQt(w.tooltip());
  if (widget->toolTip() != tip) widget->setToolTip(tip);
  // Controls without the tab stop style still take the focus by a click; StrongFocus adds the Tab
  // key to that.
  const bool tabStop = w.style() & WS_TABSTOP;

  switch (w.cls()) {
    case WindowClass::Dialog:
      break;
    case WindowClass::Static:
      static_cast<QLabel*>(widget)->setText(LabelText(w));
      widget->setFocusPolicy(Qt::NoFocus);
      break;
    case WindowClass::GroupBox:
      static_cast<QGroupBox*>(widget)->setTitle(ToQt(w.text()));
      widget->setFocusPolicy(Qt::NoFocus);
      break;
    case WindowClass::PushButton:
    case WindowClass::DefaultButton: {
      auto* b = static_cast<QPushButton*>(widget);
      b->setText(ToQt(w.text()));
      b->setDefault(w.button_kind() == BS_DEFPUSHBUTTON);
      b->setFocusPolicy(tabStop ? Qt::StrongFocus : Qt::ClickFocus);
      break;
    }
    case WindowClass::CheckBox: {
      auto* b = static_cast<QCheckBox*>(widget);
      b->setText(ToQt(w.text()));
      b->setCheckState(CheckStateOf(w.check()));
      b->setFocusPolicy(tabStop ? Qt::StrongFocus : Qt::ClickFocus);
      break;
    }
    case WindowClass::RadioButton: {
      auto* b = static_cast<QRadioButton*>(widget);
      b->setText(ToQt(w.text()));
      b->setChecked(w.check() == BST_CHECKED);
      // Into a radio group by Tab is the model's rule; a click still focuses a button.
      b->setFocusPolicy(Qt::StrongFocus);
      break;
    }
    case WindowClass::Edit:
      if (auto* e = qobject_cast<QPlainTextEdit*>(widget)) {
        std::string lf;
        for (char c : w.text())
          if (c != '\r') lf += c;
        // Setting the text puts the caret back to the start and drops the undo history, so it is
        // done only when the text really differs. While a person types, the model normally holds
        // the same text and the caret stays where it is.
        if (FromQt(e->toPlainText()) != lf) e->setPlainText(ToQt(lf));
      } else if (auto* e1 = qobject_cast<QLineEdit*>(widget)) {
        // Compared first for the same reason: setText would move the caret to the end after each
        // key.
        if (FromQt(e1->text()) != w.text()) e1->setText(ToQt(w.text()));
      }
      widget->setFocusPolicy(tabStop ? Qt::StrongFocus : Qt::ClickFocus);
      break;
    case WindowClass::ListBox: {
      auto* l = static_cast<QListWidget*>(widget);
      QStringList items;
      for (int i = 0; i < w.count(); ++i) items << ToQt(w.ItemText(i).value_or(""));
      QStringList shown;
      for (int i = 0; i < l->count(); ++i) shown << l->item(i)->text();
      // Refilling loses the scroll position and the current row, so it happens only when the texts
      // differ. The row is set after it, from the model.
      if (items != shown) {
        l->clear();
        l->addItems(items);
      }
      if (l->currentRow() != w.cursel()) {
        l->setCurrentRow(w.cursel());
        if (w.cursel() < 0) l->clearSelection();
      }
      widget->setFocusPolicy(tabStop ? Qt::StrongFocus : Qt::ClickFocus);
      break;
    }
    case WindowClass::ComboBox: {
      auto* c = static_cast<QComboBox*>(widget);
      // The line edit is a separate object that the blocker on the combo box does not cover. For a
      // drop-down list the pointer is null, which QSignalBlocker accepts.
      QSignalBlocker blockEdit(c->lineEdit());
      QStringList items;
      for (int i = 0; i < w.count(); ++i) items << ToQt(w.ItemText(i).value_or(""));
      QStringList shown;
      for (int i = 0; i < c->count(); ++i) shown << c->itemText(i);
      if (items != shown) {
        c->clear();
        c->addItems(items);
      }
      // This has to follow the refill, because Qt may make the first item current when items are
      // added to an empty box; a cursel of -1 takes that back.
      if (c->currentIndex() != w.cursel()) c->setCurrentIndex(w.cursel());
      // The typed text goes last, since changing the current index overwrites the edit line with
      // the item's text.
      if (c->isEditable() && FromQt(c->currentText()) != w.text()) c->setEditText(ToQt(w.text()));
      widget->setFocusPolicy(tabStop ? Qt::StrongFocus : Qt::ClickFocus);
      break;
    }
    case WindowClass::ListView: {
      auto* t = static_cast<QTreeWidget*>(widget);
      QStringList headers;
      for (const std::string& c : w.columns()) headers << ToQt(c);
      // A list without columns is still given one, with an empty heading.
      const int columns = std::max(1, static_cast<int>(headers.size()));
      // The headings are rebuilt only when their number or a text changes, so column widths a
      // person has dragged survive other updates.
      if (t->columnCount() != columns || t->headerItem()->text(0) != headers.value(0) || [&] {
            for (int i = 0; i < headers.size(); ++i)
              if (t->headerItem()->text(i) != headers[i]) return true;
            return false;
          }()) {
        t->setColumnCount(columns);
        t->setHeaderLabels(headers);
        // Each column but the last gets an equal share, and the last stretches over the rest: a
        // list 300 wide with 3 columns gives 100 to each of the first two.
        for (int i = 0; i + 1 < columns; ++i) t->setColumnWidth(i, std::max(1, r.cx / columns));
      }
      const auto& rows = w.rows();
      bool same = t->topLevelItemCount() == static_cast<int>(rows.size());
      for (size_t i = 0; same && i < rows.size(); ++i) {
        QTreeWidgetItem* it = t->topLevelItem(static_cast<int>(i));
        for (int c = 0; same && c < columns; ++c) {
          // A row may have fewer cells than there are columns; the missing ones are compared as
          // empty text.
          const std::string cell =
              static_cast<size_t>(c) < rows[i].cells.size() ? rows[i].cells[c] : std::string();
          same = it->text(c) == ToQt(cell);
        }
      }
      if (!same) {
        t->clear();
        for (const ListViewRow& row : rows) {
          QStringList cells;
          for (const std::string& c : row.cells) cells << ToQt(c);
          t->addTopLevelItem(new QTreeWidgetItem(cells));
        }
      }
      // Written on every pass, since refilling drops the selection and a click may have left Qt
      // with another one than the model's.
      for (size_t i = 0; i < rows.size(); ++i)
        t->topLevelItem(static_cast<int>(i))->setSelected(rows[i].selected);
      widget->setFocusPolicy(tabStop ? Qt::StrongFocus : Qt::ClickFocus);
      break;
    }
    case WindowClass::Tab: {
      auto* bar = widget->findChild<QTabBar*>(QStringLiteral("tabs"));
      auto* frame = widget->findChild<QFrame*>(QStringLiteral("pane"));
      // Adding the first tab or removing one can change the current tab, and the bar would report
      // that as a click without this blocker.
      QSignalBlocker blockBar(bar);
      while (bar->count() > static_cast<int>(w.parts.size())) bar->removeTab(bar->count() - 1);
      for (size_t i = 0; i < w.parts.size(); ++i) {
        const int at = static_cast<int>(i);
        if (at < bar->count())
          bar->setTabText(at, ToQt(w.parts[i]));
        else
          bar->addTab(ToQt(w.parts[i]));
      }
      // A position outside the tabs leaves the bar as it is.
      if (w.position >= 0 && w.position < bar->count() && bar->currentIndex() != w.position)
        bar->setCurrentIndex(w.position);
      const int barHeight = std::min(r.cy, bar->sizeHint().height());
      bar->setGeometry(0, 0, r.cx, barHeight);
      // The frame starts one pixel up, under the bar's lower edge, and gains that pixel in height.
      // In a control 200 high with a bar of 25 it starts at 24 and is 176 high, ending exactly at
      // 200.
      frame->setGeometry(0, barHeight - 1, r.cx, std::max(0, r.cy - barHeight + 1));
      bar->setFocusPolicy(tabStop ? Qt::StrongFocus : Qt::ClickFocus);
      break;
    }
    case WindowClass::Toolbar:
      SyncToolbar(w, widget);
      widget->setFocusPolicy(Qt::NoFocus);
      break;
    case WindowClass::StatusBar: {
      // One sunken pane for each part; a bar without parts shows its text.
      const std::vector<std::string> panes =
          w.parts.empty() ? std::vector<std::string>{w.text()} : w.parts;
      auto* row = static_cast<QHBoxLayout*>(widget->layout());
      // The labels come back in the order they were made, so the position in this list is the
      // number of the part.
      auto labels = widget->findChildren<QLabel*>(Qt::FindDirectChildrenOnly);
      while (labels.size() > static_cast<qsizetype>(panes.size())) {
        delete labels.back();
        labels.removeLast();
      }
      for (size_t i = 0; i < panes.size(); ++i) {
        QLabel* label;
        if (static_cast<qsizetype>(i) < labels.size()) {
          label = labels[static_cast<qsizetype>(i)];
        } else {
          label = new QLabel(widget);
          label->setObjectName(QStringLiteral("pane%1").arg(i));
          label->setFrameShape(QFrame::Panel);
          label->setFrameShadow(QFrame::Sunken);
          label->setTextFormat(Qt::PlainText);
          // The first pane takes the room left by the others, as the status text does.
          row->addWidget(label, i == 0 ? 1 : 0);
        }
        label->setText(ToQt(panes[i]));
      }
      widget->setFocusPolicy(Qt::NoFocus);
      break;
    }
    case WindowClass::ProgressBar: {
      auto* p = static_cast<QProgressBar*>(widget);
      // An upper limit below the lower one is raised to it, which std::clamp also requires: limits
      // 10 and 5 give a range of 10 to 10. With 0 to 100, a position of 130 is shown as 100.
      p->setRange(w.range_lo, std::max(w.range_lo, w.range_hi));
      p->setValue(std::clamp(w.position, w.range_lo, std::max(w.range_lo, w.range_hi)));
      break;
    }
    case WindowClass::MonthCalendar: {
      auto* c = static_cast<QCalendarWidget*>(widget);
      const CalendarDate d = GetCalendarDate(w);
      const QDate date(d.year, d.month, d.day);
      // A year of 0 is taken as no date, and an invalid date is passed over too; in both cases the
      // calendar keeps the day it shows.
      if (d.year != 0 && date.isValid() && c->selectedDate() != date) c->setSelectedDate(date);
      widget->setFocusPolicy(tabStop ? Qt::StrongFocus : Qt::ClickFocus);
      break;
    }
    case WindowClass::Icon:
      widget->setFocusPolicy(Qt::NoFocus);
      break;
  }
}

// Works in two steps: the row is built again when its shape has changed, then tooltips, texts and
// enabled states are written to the buttons on every pass.
void DialogView::SyncToolbar(Window& w, QWidget* widget) {
  auto* row = static_cast<QHBoxLayout*>(widget->layout());
  const std::string shape = ToolbarShape(w);
  // A new toolbar has no such property, which reads as an empty string. A shape holds at least the
  // image size, so the first pass always builds the row.
  if (widget->property(kShapeProperty).toString().toStdString() != shape) {
    widget->setProperty(kShapeProperty, QString::fromStdString(shape));
    // The old row may be inside its own click (a command that changes the buttons): it goes
    // when the loop comes back to it.
    for (QWidget* old : widget->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      // Widgets without a name are ones already retired by an earlier rebuild and still waiting
      // for deletion.
      if (old->objectName().isEmpty()) continue;
      old->blockSignals(true);
      old->hide();
      // Clearing the name also keeps the search by name further down from finding an old button in
      // place of its successor.
      old->setObjectName(QString());
      row->removeWidget(old);
      old->deleteLater();
    }
    const QSize iconSize(std::max(1, w.images.cx), std::max(1, w.images.cy));
    // The click handler keeps the window and an index, not a reference to the button's entry,
    // which may not outlast a change of the list.
    Window* bar = &w;
    for (size_t i = 0; i < w.toolbar_buttons.size(); ++i) {
      const ToolbarButton& b = w.toolbar_buttons[i];
      // The index counts separators too, so one number serves as the place in the row, the part of
      // the widget's name and the button the model is told about.
      const int index = static_cast<int>(i);
      if (b.separator) {
        auto* line = new QFrame(widget);
        line->setObjectName(QStringLiteral("separator%1").arg(index));
        line->setFrameShape(QFrame::VLine);
        line->setFrameShadow(QFrame::Sunken);
        row->insertWidget(index, line);
        continue;
      }
      auto* button = new QToolButton(widget);
      button->setObjectName(QStringLiteral("button%1").arg(index));
      button->setAutoRaise(true);
      button->setFocusPolicy(Qt::NoFocus);
      button->setIconSize(iconSize);
      const QIcon picture = ToolbarPicture(*button->style(), b.image);
      if (picture.isNull())
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
      else
        button->setIcon(picture);
      QObject::connect(button, &QToolButton::clicked, button, [this, bar, index] {
        if (syncing_) return;
        owner_.Input([bar, index] {
          if (Dialog* d = bar->OwningDialog()) d->ClickToolbarButton(bar->id(), index);
        });
      });
      row->insertWidget(index, button);
    }
  }
  for (size_t i = 0; i < w.toolbar_buttons.size(); ++i) {
    const ToolbarButton& b = w.toolbar_buttons[i];
    if (b.separator) continue;
    auto* button = widget->findChild<QToolButton*>(QStringLiteral("button%1").arg(i),
                                                   Qt::FindDirectChildrenOnly);
    if (!button) continue;
    const QString tip = ToQt(b.tooltip);
    if (button->toolTip() != tip) button->setToolTip(tip);
    if (button->text() != tip) button->setText(tip);  // read aloud, and shown without a picture
    if (button->isEnabled() != b.enabled) button->setEnabled(b.enabled);
  }
}

void DialogView::SyncMenu() {
  std::string signature;
  Describe(dlg_.menu().items(), signature);
  // The second test makes sure that a bar exists exactly when the menu has something in it; equal
  // texts alone would not show that.
  if (signature == menuSignature_ && (menuBar_ != nullptr) == !dlg_.menu().empty()) return;
  menuSignature_ = signature;
  delete menuBar_;
  menuBar_ = nullptr;
  if (dlg_.menu().empty()) return;
  menuBar_ = new QMenuBar(top_);
  // The bar must stay inside the window, since SyncTop counts its height into the window's size
  // and moves the client area down by it.
  menuBar_->setNativeMenuBar(false);
  Dialog* d = &dlg_;
  auto chosen = [this, d](int id) {
    if (syncing_) return;
    owner_.Input([d, id] { d->ChooseMenu(id); });
  };
  for (const MenuItem& title : dlg_.menu().items()) {
    if (title.separator) continue;
    // A title without items is a command in its own right and reports its id directly.
    if (title.items.empty()) {
      QAction* a = menuBar_->addAction(ToQt(title.caption));
      a->setEnabled(title.enabled);
      const int id = title.id;
      QObject::connect(a, &QAction::triggered, menuBar_, [chosen, id] { chosen(id); });
      continue;
    }
    QMenu* menu = menuBar_->addMenu(ToQt(title.caption));
    menu->setEnabled(title.enabled);
    FillMenu(menu, title.items, chosen);
  }
  menuBar_->show();
}

void DialogView::PlaceFirstTime() {
  // Set before the early returns, so that placing is tried just once and a dialog later moved to
  // 0,0 is not centred again.
  placed_ = true;
  Rect r = dlg_.rect();
  if (r.x != 0 || r.y != 0) return;
  // A template at 0,0 is centred on its owner, or on the screen, as dialogs open on Windows.
  QRect area;
  if (ownerWidget_ && ownerWidget_->isVisible())
    area = ownerWidget_->geometry();
  else if (QScreen* s = QGuiApplication::primaryScreen())
    area = s->availableGeometry();
  if (area.isEmpty()) return;
  const int menuHeight = menuBar_ ? menuBar_->sizeHint().height() : 0;
  // On a screen area of 1920 by 1080 at 0,0, a dialog of 400 by 300 with a menu bar of 20 goes to
  // x = 760 and y = 380. The result is kept from going negative when the dialog is larger than the
  // area.
  r.x = std::max(0, area.x() + (area.width() - r.cx) / 2);
  r.y = std::max(0, area.y() + (area.height() - r.cy - menuHeight) / 2);
  // The place is written to the model, from which SyncTop then reads it like any other position.
  dlg_.Move(r);
}

void DialogView::SyncTop() {
  QSignalBlocker block(top_);
  if (!placed_) PlaceFirstTime();
  const Rect& r = dlg_.rect();
  const int menuHeight = menuBar_ ? menuBar_->sizeHint().height() : 0;
  if (menuBar_) menuBar_->setGeometry(0, 0, r.cx, menuHeight);
  client_->setGeometry(0, menuHeight, r.cx, r.cy);
  // The model's size is that of the client area, so the menu bar's height is added on top: 300
  // with a bar of 20 makes a window 320 high. The fixed size keeps a person from dragging it to
  // another one.
  const QSize size(r.cx, r.cy + menuHeight);
  if (top_->size() != size) top_->setFixedSize(size);
  if (top_->pos() != QPoint(r.x, r.y)) top_->move(r.x, r.y);
  const QString title = ToQt(dlg_.text());
  if (top_->windowTitle() != title) top_->setWindowTitle(title);
  if (top_->isEnabled() != dlg_.enabled()) top_->setEnabled(dlg_.enabled());
  const bool onTop = top_->windowFlags() & Qt::WindowStaysOnTopHint;
  // Changing a window flag makes Qt hide the window. This must therefore stay ahead of the code
  // below, which finds it hidden and shows it again.
  if (onTop != dlg_.topmost()) {
    top_->setWindowFlag(Qt::WindowStaysOnTopHint, dlg_.topmost());
  }

  const WindowState state = dlg_.window_state();
  bool show = dlg_.visible();
  bool minimized = state == WindowState::Minimized;
  // A window that is both hidden and minimized would be out of reach if the desktop had nowhere
  // else to show it, so the owner may ask for it to stay on the task bar.
  if (!show && minimized && owner_.MinimizeInsteadOfHide(dlg_)) show = true;
  if (!show) {
    if (top_->isVisible()) top_->hide();
    return;
  }
  // Clears just the two states the model decides and keeps the others Qt has set, such as the
  // active one.
  Qt::WindowStates wanted = top_->windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized);
  if (minimized) wanted |= Qt::WindowMinimized;
  if (state == WindowState::Maximized) wanted |= Qt::WindowMaximized;
  if (top_->windowState() != wanted) top_->setWindowState(wanted);
  // Raising and activating are tied to the window's appearing, so an ordinary Sync does not pull
  // it in front of the one a person is using.
  if (!top_->isVisible()) {
    top_->show();
    // The offscreen platform stacks nothing, and says so for every raise.
    if (!minimized && QGuiApplication::platformName() != QLatin1String("offscreen")) {
      top_->raise();
      top_->activateWindow();
    }
  }
}

void DialogView::SyncFocus(Dialog& d) {
  // Moves Qt's focus only when the model's focus has changed since it was last applied to this
  // dialog. Otherwise each Sync could take the focus away from where a person has put it.
  const Window* focus = d.focus();
  auto it = shownFocus_.find(&d);
  if (it != shownFocus_.end() && it->second == focus) return;
  shownFocus_[&d] = focus;
  if (!focus) return;
  QWidget* widget = WidgetOf(focus);
  if (!widget) return;
  // In an editable combo box the typing happens in the inner line edit, so that is the widget to
  // focus.
  if (auto* c = qobject_cast<QComboBox*>(widget); c && c->lineEdit()) widget = c->lineEdit();
  if (QApplication::focusWidget() != widget) widget->setFocus(Qt::OtherFocusReason);
}

// The way back from SyncFocus: the focus a person moved in Qt is passed to the model. A null
// window, one without a dialog and the dialog itself are ignored.
void DialogView::FocusMovedTo(Window* w) {
  Dialog* d = w ? w->OwningDialog() : nullptr;
  if (!d || d == w) return;
  // The new focus is noted as already shown only if the model accepted it, which spares the next
  // SyncFocus from setting it again.
  if (d->focus() != w && d->SetFocus(w)) shownFocus_[d] = w;
}

// ---- a person's actions on the top-level window ----

void DialogView::OnCloseBox() {
  Dialog* d = &dlg_;
  owner_.Input([d] { d->CloseBox(); });
}

void DialogView::OnStateChanged() {
  if (syncing_) return;
  const Qt::WindowStates s = top_->windowState();
  // Minimized is tested first because Qt can report both states for a maximized window that was
  // then minimized.
  const WindowState state = s & Qt::WindowMinimized   ? WindowState::Minimized
                            : s & Qt::WindowMaximized ? WindowState::Maximized
                                                      : WindowState::Normal;
  if (state == dlg_.window_state()) return;
  Dialog* d = &dlg_;
  // The model tells the handler (WM_SIZE) as the state changes.
  owner_.Input([d, state] { d->SetWindowState(state); });
}

void DialogView::OnMoved() {
  // Moves made by SyncTop are skipped, and so are those of a hidden or minimized window, whose
  // position is not one a person chose.
  if (syncing_ || !top_->isVisible() || (top_->windowState() & Qt::WindowMinimized)) return;
  // Only the position is taken over; the size stays the model's. Both x() and move() count the
  // window frame, so a position stored here is the one SyncTop compares and sets.
  Rect r = dlg_.rect();
  r.x = top_->x();
  r.y = top_->y();
  dlg_.Move(r);
}

}  // namespace ktw::ui::qt
