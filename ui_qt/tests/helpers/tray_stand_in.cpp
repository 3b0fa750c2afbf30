// ktw_tray_stand_in READY_FILE: the smallest notification area an X display can have, for the
// screenshot tests (a virtual display has none). It owns the display's tray selection, says so
// to every client (the MANAGER message), and docks each icon that asks into a strip at the top
// right of the screen. READY_FILE is written once the selection is owned. Ends on SIGTERM.
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

// The tray protocol's numbers.
constexpr uint32_t kRequestDock = 0;
constexpr uint16_t kStripWidth = 160, kStripHeight = 28, kIconSize = 24, kIconGap = 4;
constexpr uint32_t kStripColour = 0x3c4a5c;

xcb_atom_t Atom(xcb_connection_t* c, const std::string& name) {
  xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(
      c, xcb_intern_atom(c, 0, static_cast<uint16_t>(name.size()), name.c_str()), nullptr);
  const xcb_atom_t a = r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
  std::free(r);
  return a;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: ktw_tray_stand_in READY_FILE\n");
    return 2;
  }
  int screenNumber = 0;
  xcb_connection_t* c = xcb_connect(nullptr, &screenNumber);
  if (xcb_connection_has_error(c)) {
    std::fprintf(stderr, "ktw_tray_stand_in: no display\n");
    return 1;
  }
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
  for (int i = 0; i < screenNumber; ++i) xcb_screen_next(&it);
  xcb_screen_t* screen = it.data;

  const xcb_atom_t selection = Atom(c, "_NET_SYSTEM_TRAY_S" + std::to_string(screenNumber));
  const xcb_atom_t manager = Atom(c, "MANAGER");
  const xcb_atom_t opcode = Atom(c, "_NET_SYSTEM_TRAY_OPCODE");

  const xcb_window_t strip = xcb_generate_id(c);
  const uint32_t values[] = {kStripColour, XCB_EVENT_MASK_STRUCTURE_NOTIFY};
  xcb_create_window(c, XCB_COPY_FROM_PARENT, strip, screen->root,
                    static_cast<int16_t>(screen->width_in_pixels - kStripWidth), 0, kStripWidth,
                    kStripHeight, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                    XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
  xcb_map_window(c, strip);
  xcb_set_selection_owner(c, strip, selection, XCB_CURRENT_TIME);

  xcb_client_message_event_t announce{};
  announce.response_type = XCB_CLIENT_MESSAGE;
  announce.format = 32;
  announce.window = screen->root;
  announce.type = manager;
  announce.data.data32[0] = XCB_CURRENT_TIME;
  announce.data.data32[1] = selection;
  announce.data.data32[2] = strip;
  xcb_send_event(c, 0, screen->root, XCB_EVENT_MASK_STRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&announce));
  xcb_flush(c);
  std::ofstream(argv[1]) << "ready\n";

  int16_t x = kIconGap;
  while (xcb_generic_event_t* e = xcb_wait_for_event(c)) {
    if ((e->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
      auto* m = reinterpret_cast<xcb_client_message_event_t*>(e);
      if (m->type == opcode && m->data.data32[1] == kRequestDock) {
        const xcb_window_t icon = m->data.data32[2];
        xcb_reparent_window(c, icon, strip, x, (kStripHeight - kIconSize) / 2);
        const uint32_t size[] = {kIconSize, kIconSize};
        xcb_configure_window(c, icon, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
        xcb_map_window(c, icon);
        xcb_flush(c);
        x = static_cast<int16_t>(x + kIconSize + kIconGap);
      }
    }
    std::free(e);
  }
  xcb_disconnect(c);
  return 0;
}
