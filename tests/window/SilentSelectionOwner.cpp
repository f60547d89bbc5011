// A clipboard owner that never answers: it takes the X clipboard and the
// primary selection, says "ready" on standard output, and then ignores every
// request for their contents until it is killed.

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main() {
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(c)) {
    std::fprintf(stderr, "no X display\n");
    return 1;
  }
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  const xcb_window_t window = xcb_generate_id(c);
  xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                    screen->root_visual, 0, nullptr);
  const char* name = "CLIPBOARD";
  xcb_intern_atom_reply_t* clipboard =
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
  if (clipboard == nullptr) return 1;
  xcb_set_selection_owner(c, window, clipboard->atom, XCB_CURRENT_TIME);
  xcb_set_selection_owner(c, window, XCB_ATOM_PRIMARY, XCB_CURRENT_TIME);
  std::free(clipboard);
  xcb_flush(c);
  std::printf("ready\n");
  std::fflush(stdout);
  // Requests arrive and are never answered.
  while (xcb_generic_event_t* event = xcb_wait_for_event(c)) std::free(event);
  return 0;
}
