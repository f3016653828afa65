/* A native Wayland window standing in for the user's own app: one
 * xdg_toplevel of a solid colour that reports, one JSON object per line on
 * stdout, everything the compositor tells it about input and its own state,
 * so that tests can prove where a click or a key went.
 *
 * Usage: wl-test-window [--fullscreen] [--size WxH] [--color RRGGBB]
 *                       [--title TITLE] [--app-id ID]
 * Lines: {"ev":"configure","w":..,"h":..,"fullscreen":..,"activated":..}
 *        {"ev":"shown","w":..,"h":..,"fullscreen":..}  drawn after a configure
 *        {"ev":"pointer-enter"|"pointer-motion","x":..,"y":..}  surface coords
 *        {"ev":"pointer-leave"}
 *        {"ev":"button","button":272,"pressed":true}             evdev codes
 *        {"ev":"keyboard-enter"} {"ev":"keyboard-leave"}
 *        {"ev":"key","key":30,"pressed":true}                     evdev codes
 *        {"ev":"closed"}
 * It exits when stdin closes or the compositor asks it to close. */
#define _GNU_SOURCE
#include <errno.h>
#include <poll.h>
#include <stdarg.h>
#include <stdbool.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include "xdg-shell-client-protocol.h"

/* State shared by every listener: main owns the one instance and passes its address as each
   listener's user data. pointer and keyboard stay null until the seat announces those
   capabilities. */
struct window {
  struct wl_display* display;
  struct wl_compositor* compositor;
  struct wl_shm* shm;
  struct wl_seat* seat;
  struct xdg_wm_base* wm_base;
  struct wl_pointer* pointer;
  struct wl_keyboard* keyboard;
  struct wl_surface* surface;
  struct xdg_surface* xdg_surface;
  struct xdg_toplevel* toplevel;
  struct wl_buffer* buffer;
  int width, height;          /* of the buffer attached */
  /* --size also writes these two fields. A value of zero or less means that no size was chosen,
     and xdg_surface_configure then falls back to 640x480. */
  int pending_w, pending_h;   /* from the last toplevel configure */
  bool fullscreen, activated; /* from the last toplevel configure */
  bool shown;
  /* Cleared only by toplevel_close; main's loop checks it before each wait. */
  bool running;
  /* Low 24 bits as RGB; --color masks off anything above them. */
  uint32_t color;
};

/* The format attribute makes the compiler check each emit call's arguments against its
   printf-style string. */
static void emit(const char* format, ...) __attribute__((format(printf, 1, 2)));
/* Writes the formatted object, then the newline that ends the line, then flushes. */
static void emit(const char* format, ...) {
  va_list args;
  va_start(args, format);
  vprintf(format, args);
  va_end(args);
  putchar('\n');
  /* Tests read the lines as they come; a buffered line is a lost event. */
  fflush(stdout);
}

/* Prints the failed step with strerror(errno) and exits with status 1, which sets it apart from
   the usage exit (2) and a normal exit (0). */
static void fail(const char* what) {
  fprintf(stderr, "wl-test-window: %s: %s\n", what, strerror(errno));
  exit(1);
}

/* Fills an anonymous memory file with one colour and shares it with the compositor as an XRGB8888
   buffer. Example: 640x480 gives a stride of 2560 and a size of 1,228,800 bytes, which is 307,200
   pixels. */
static struct wl_buffer* solid_buffer(struct window* w, int width, int height) {
  int stride = width * 4;
  /* Casting both factors to size_t before multiplying does the product in size_t rather than int. */
  size_t size = (size_t)stride * (size_t)height;
  int fd = memfd_create("wl-test-window", MFD_CLOEXEC);
  if (fd < 0) fail("memfd_create");
  if (ftruncate(fd, (off_t)size) < 0) fail("ftruncate");
  /* The mapping exists only to write the pixels. The compositor reads them through the file
     descriptor handed to the pool, so the mapping is removed right after filling. */
  uint32_t* pixels = mmap(NULL, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (pixels == MAP_FAILED) fail("mmap");
  /* The top byte is set to 0xff; XRGB8888 ignores that byte, and the colour fills the low 24 bits. */
  for (size_t i = 0; i < size / 4; i++) pixels[i] = 0xff000000u | w->color;
  munmap(pixels, size);
  struct wl_shm_pool* pool = wl_shm_create_pool(w->shm, fd, (int32_t)size);
  struct wl_buffer* buffer = wl_shm_pool_create_buffer(pool, 0, width, height, stride, WL_SHM_FORMAT_XRGB8888);
  /* Destroying the pool and closing the descriptor do not free the memory: under wl_shm it lives
     on while a buffer made from the pool exists. */
  wl_shm_pool_destroy(pool);
  close(fd);
  return buffer;
}

/* Called once, when the compositor signals the frame requested in xdg_surface_configure. A frame
   callback fires only once, so it is destroyed here. The line reports the size of the attached
   buffer and the fullscreen flag from the last toplevel configure. */
static void frame_done(void* data, struct wl_callback* callback, uint32_t time) {
  (void)time;
  struct window* w = data;
  wl_callback_destroy(callback);
  w->shown = true;
  emit("{\"ev\":\"shown\",\"w\":%d,\"h\":%d,\"fullscreen\":%s}", w->width, w->height, w->fullscreen ? "true" : "false");
}
static const struct wl_callback_listener frame_listener = {.done = frame_done};

/* Closes each configure sequence. toplevel_configure has already stored the size and states, and
   this handler acts on them: it acknowledges the serial, rebuilds the buffer only if the size
   changed, then attaches, damages and commits. */
static void xdg_surface_configure(void* data, struct xdg_surface* surface, uint32_t serial) {
  struct window* w = data;
  /* The acknowledgement must go out before the commit below so that the commit answers this
     configure. */
  xdg_surface_ack_configure(surface, serial);
  /* Examples: with no --size and a suggested 0x0, the window is 640x480. With --size 800x600 and
     0x0, it is 800x600. A fullscreen configure with 1920x1080 replaces the buffer with one of that
     size. */
  int width = w->pending_w > 0 ? w->pending_w : 640;
  int height = w->pending_h > 0 ? w->pending_h : 480;
  /* When the size is unchanged, the same buffer is attached and committed again. */
  if (!w->buffer || width != w->width || height != w->height) {
    if (w->buffer) wl_buffer_destroy(w->buffer);
    w->buffer = solid_buffer(w, width, height);
    w->width = width;
    w->height = height;
  }
  wl_surface_attach(w->surface, w->buffer, 0, 0);
  wl_surface_damage(w->surface, 0, 0, width, height);
  /* Each new state is reported once the compositor has drawn it. */
  wl_callback_add_listener(wl_surface_frame(w->surface), &frame_listener, w);
  wl_surface_commit(w->surface);
  emit("{\"ev\":\"configure\",\"w\":%d,\"h\":%d,\"fullscreen\":%s,\"activated\":%s}", width, height,
       w->fullscreen ? "true" : "false", w->activated ? "true" : "false");
}
static const struct xdg_surface_listener xdg_surface_listener = {.configure = xdg_surface_configure};

/* Only records what the compositor suggests; the xdg_surface configure that follows applies it. */
static void toplevel_configure(void* data, struct xdg_toplevel* toplevel, int32_t width, int32_t height,
                               struct wl_array* states) {
  (void)toplevel;
  struct window* w = data;
  /* Zero means "your choice": keep the size asked for on the command line. */
  if (width > 0) w->pending_w = width;
  if (height > 0) w->pending_h = height;
  /* The states are replaced on each configure, so any state missing from this list counts as off. */
  w->fullscreen = w->activated = false;
  uint32_t* state;
  wl_array_for_each(state, states) {
    if (*state == XDG_TOPLEVEL_STATE_FULLSCREEN) w->fullscreen = true;
    if (*state == XDG_TOPLEVEL_STATE_ACTIVATED) w->activated = true;
  }
}
/* Emits "closed" and ends the loop after the current dispatch, after which main disconnects and
   exits with status 0. */
static void toplevel_close(void* data, struct xdg_toplevel* toplevel) {
  (void)toplevel;
  struct window* w = data;
  emit("{\"ev\":\"closed\"}");
  w->running = false;
}
static const struct xdg_toplevel_listener toplevel_listener = {.configure = toplevel_configure,
                                                               .close = toplevel_close};

/* Answers the compositor's ping with the same serial. */
static void wm_ping(void* data, struct xdg_wm_base* base, uint32_t serial) {
  (void)data;
  xdg_wm_base_pong(base, serial);
}
static const struct xdg_wm_base_listener wm_base_listener = {.ping = wm_ping};

/* The coordinates are surface-local fixed-point values, printed with two decimal places. */
static void pointer_enter(void* data, struct wl_pointer* p, uint32_t serial, struct wl_surface* s, wl_fixed_t x,
                          wl_fixed_t y) {
  (void)data, (void)p, (void)serial, (void)s;
  emit("{\"ev\":\"pointer-enter\",\"x\":%.2f,\"y\":%.2f}", wl_fixed_to_double(x), wl_fixed_to_double(y));
}
static void pointer_leave(void* data, struct wl_pointer* p, uint32_t serial, struct wl_surface* s) {
  (void)data, (void)p, (void)serial, (void)s;
  emit("{\"ev\":\"pointer-leave\"}");
}
static void pointer_motion(void* data, struct wl_pointer* p, uint32_t time, wl_fixed_t x, wl_fixed_t y) {
  (void)data, (void)p, (void)time;
  emit("{\"ev\":\"pointer-motion\",\"x\":%.2f,\"y\":%.2f}", wl_fixed_to_double(x), wl_fixed_to_double(y));
}
static void pointer_button(void* data, struct wl_pointer* p, uint32_t serial, uint32_t time, uint32_t button,
                           uint32_t state) {
  (void)data, (void)p, (void)serial, (void)time;
  emit("{\"ev\":\"button\",\"button\":%u,\"pressed\":%s}", button,
       state == WL_POINTER_BUTTON_STATE_PRESSED ? "true" : "false");
}
/* Axis, frame and axis-source events are received but not reported; each gets a do-nothing handler
   so that no listener slot is empty. */
static void pointer_axis(void* data, struct wl_pointer* p, uint32_t time, uint32_t axis, wl_fixed_t value) {
  (void)data, (void)p, (void)time, (void)axis, (void)value;
}
static void pointer_frame(void* data, struct wl_pointer* p) { (void)data, (void)p; }
static void pointer_axis_source(void* data, struct wl_pointer* p, uint32_t source) {
  (void)data, (void)p, (void)source;
}
static void pointer_axis_stop(void* data, struct wl_pointer* p, uint32_t time, uint32_t axis) {
  (void)data, (void)p, (void)time, (void)axis;
}
static void pointer_axis_discrete(void* data, struct wl_pointer* p, uint32_t axis, int32_t discrete) {
  (void)data, (void)p, (void)axis, (void)discrete;
}
/* The seat may be bound at version 5, so the frame, axis_source, axis_stop and axis_discrete
   events can arrive and need entries here. */
static const struct wl_pointer_listener pointer_listener = {.enter = pointer_enter,
                                                            .leave = pointer_leave,
                                                            .motion = pointer_motion,
                                                            .button = pointer_button,
                                                            .axis = pointer_axis,
                                                            .frame = pointer_frame,
                                                            .axis_source = pointer_axis_source,
                                                            .axis_stop = pointer_axis_stop,
                                                            .axis_discrete = pointer_axis_discrete};

/* Keys are reported as raw codes, so the keymap is not read. Its descriptor is closed so that each
   keymap event does not leave one open. */
static void keyboard_keymap(void* data, struct wl_keyboard* k, uint32_t format, int32_t fd, uint32_t size) {
  (void)data, (void)k, (void)format, (void)size;
  close(fd);
}
/* Keys already held when focus arrives, passed in keys, are not reported. */
static void keyboard_enter(void* data, struct wl_keyboard* k, uint32_t serial, struct wl_surface* s,
                           struct wl_array* keys) {
  (void)data, (void)k, (void)serial, (void)s, (void)keys;
  emit("{\"ev\":\"keyboard-enter\"}");
}
static void keyboard_leave(void* data, struct wl_keyboard* k, uint32_t serial, struct wl_surface* s) {
  (void)data, (void)k, (void)serial, (void)s;
  emit("{\"ev\":\"keyboard-leave\"}");
}
static void keyboard_key(void* data, struct wl_keyboard* k, uint32_t serial, uint32_t time, uint32_t key,
                         uint32_t state) {
  (void)data, (void)k, (void)serial, (void)time;
  emit("{\"ev\":\"key\",\"key\":%u,\"pressed\":%s}", key, state == WL_KEYBOARD_KEY_STATE_PRESSED ? "true" : "false");
}
static void keyboard_modifiers(void* data, struct wl_keyboard* k, uint32_t serial, uint32_t depressed, uint32_t latched,
                               uint32_t locked, uint32_t group) {
  (void)data, (void)k, (void)serial, (void)depressed, (void)latched, (void)locked, (void)group;
}
static void keyboard_repeat(void* data, struct wl_keyboard* k, int32_t rate, int32_t delay) {
  (void)data, (void)k, (void)rate, (void)delay;
}
static const struct wl_keyboard_listener keyboard_listener = {.keymap = keyboard_keymap,
                                                              .enter = keyboard_enter,
                                                              .leave = keyboard_leave,
                                                              .key = keyboard_key,
                                                              .modifiers = keyboard_modifiers,
                                                              .repeat_info = keyboard_repeat};

/* Asks for a pointer and a keyboard the first time each capability appears. The null checks stop a
   repeated capabilities event from creating a second object. A capability that is later withdrawn
   is not released. */
static void seat_capabilities(void* data, struct wl_seat* seat, uint32_t caps) {
  struct window* w = data;
  if ((caps & WL_SEAT_CAPABILITY_POINTER) && !w->pointer) {
    w->pointer = wl_seat_get_pointer(seat);
    wl_pointer_add_listener(w->pointer, &pointer_listener, w);
  }
  if ((caps & WL_SEAT_CAPABILITY_KEYBOARD) && !w->keyboard) {
    w->keyboard = wl_seat_get_keyboard(seat);
    wl_keyboard_add_listener(w->keyboard, &keyboard_listener, w);
  }
}
static void seat_name(void* data, struct wl_seat* seat, const char* name) { (void)data, (void)seat, (void)name; }
static const struct wl_seat_listener seat_listener = {.capabilities = seat_capabilities, .name = seat_name};

/* Runs once per advertised global during main's roundtrip and binds the four globals this program
   uses. Only the first seat is kept. */
static void global_added(void* data, struct wl_registry* registry, uint32_t name, const char* interface,
                         uint32_t version) {
  struct window* w = data;
  if (strcmp(interface, wl_compositor_interface.name) == 0) {
    w->compositor = wl_registry_bind(registry, name, &wl_compositor_interface, 4);
  } else if (strcmp(interface, wl_shm_interface.name) == 0) {
    w->shm = wl_registry_bind(registry, name, &wl_shm_interface, 1);
  } else if (strcmp(interface, wl_seat_interface.name) == 0 && !w->seat) {
    /* Caps the version at 5, the newest the pointer listener handles, and never asks for more than
       the server advertises. For example, an advertised 7 binds 5 and an advertised 3 binds 3. */
    w->seat = wl_registry_bind(registry, name, &wl_seat_interface, version < 5 ? version : 5);
    wl_seat_add_listener(w->seat, &seat_listener, w);
  } else if (strcmp(interface, xdg_wm_base_interface.name) == 0) {
    w->wm_base = wl_registry_bind(registry, name, &xdg_wm_base_interface, 1);
    xdg_wm_base_add_listener(w->wm_base, &wm_base_listener, w);
  }
}
static void global_removed(void* data, struct wl_registry* registry, uint32_t name) {
  (void)data, (void)registry, (void)name;
}
static const struct wl_registry_listener registry_listener = {.global = global_added, .global_remove = global_removed};

/* Parses the options, connects, discovers the globals, creates the toplevel and then runs the
   event loop until close or end of input. */
int main(int argc, char** argv) {
  /* pending_w and pending_h start at zero, which means no size requested, unless --size sets them. */
  struct window w = {.color = 0x2060c0, .running = true};
  bool fullscreen = false;
  const char* title = "wl-test-window";
  const char* app_id = "wl-test-window";
  for (int i = 1; i < argc; i++) {
    if (strcmp(argv[i], "--fullscreen") == 0) {
      fullscreen = true;
    } else if (strcmp(argv[i], "--size") == 0 && i + 1 < argc) {
      /* "800x600" yields 800 and 600; "800" converts only one field, so it goes to the usage exit.
         An option without a value also reaches usage, because of the i + 1 < argc checks. */
      if (sscanf(argv[++i], "%dx%d", &w.pending_w, &w.pending_h) != 2) goto usage;
    } else if (strcmp(argv[i], "--color") == 0 && i + 1 < argc) {
      /* Hex without a prefix. "ff8800" gives 0xff8800; "1ff8800" is masked down to 0xff8800; text
         with no hex digits gives 0. */
      w.color = (uint32_t)strtoul(argv[++i], NULL, 16) & 0xffffffu;
    } else if (strcmp(argv[i], "--title") == 0 && i + 1 < argc) {
      title = argv[++i];
    } else if (strcmp(argv[i], "--app-id") == 0 && i + 1 < argc) {
      app_id = argv[++i];
    } else {
      goto usage;
    }
  }

  w.display = wl_display_connect(NULL);
  if (!w.display) fail("cannot connect to the Wayland display");
  struct wl_registry* registry = wl_display_get_registry(w.display);
  wl_registry_add_listener(registry, &registry_listener, &w);
  /* Blocks until the compositor has answered, by which time every global it sent at connection has
     been handled by global_added. A missing seat is not an error here, but then no input lines
     appear. */
  wl_display_roundtrip(w.display);
  if (!w.compositor || !w.shm || !w.wm_base) {
    fprintf(stderr, "wl-test-window: the compositor lacks wl_compositor, wl_shm or xdg_wm_base\n");
    return 1;
  }
  w.surface = wl_compositor_create_surface(w.compositor);
  w.xdg_surface = xdg_wm_base_get_xdg_surface(w.wm_base, w.surface);
  xdg_surface_add_listener(w.xdg_surface, &xdg_surface_listener, &w);
  w.toplevel = xdg_surface_get_toplevel(w.xdg_surface);
  xdg_toplevel_add_listener(w.toplevel, &toplevel_listener, &w);
  xdg_toplevel_set_title(w.toplevel, title);
  xdg_toplevel_set_app_id(w.toplevel, app_id);
  /* A null output leaves it to the compositor to choose where the window goes fullscreen. */
  if (fullscreen) xdg_toplevel_set_fullscreen(w.toplevel, NULL);
  /* The first commit carries no buffer, which asks for the first configure; buffers are attached
     only in xdg_surface_configure. */
  wl_surface_commit(w.surface);

  struct pollfd fds[2] = {{.fd = wl_display_get_fd(w.display), .events = POLLIN},
                          {.fd = STDIN_FILENO, .events = POLLIN}};
  while (w.running) {
    while (wl_display_prepare_read(w.display) != 0) wl_display_dispatch_pending(w.display);
    wl_display_flush(w.display);
    /* A failed poll must give back the read prepared above. EINTR just retries the loop. */
    if (poll(fds, 2, -1) < 0) {
      wl_display_cancel_read(w.display);
      if (errno == EINTR) continue;
      fail("poll");
    }
    /* Reads from the socket only when it is readable; otherwise the prepared read is cancelled,
       which every prepare_read requires. */
    if (fds[0].revents & POLLIN) {
      wl_display_read_events(w.display);
    } else {
      wl_display_cancel_read(w.display);
    }
    /* Dispatches whatever read_events queued; a negative result means the connection is in error. */
    if (wl_display_dispatch_pending(w.display) < 0) fail("the compositor closed the connection");
    if (fds[0].revents & (POLLERR | POLLHUP)) fail("the compositor went away");
    /* Input on stdin is discarded, at most 256 bytes per pass. End of file or a read error leaves
       the loop, so closing stdin ends the program with status 0. */
    if (fds[1].revents & (POLLIN | POLLHUP)) {
      char scrap[256];
      if (read(STDIN_FILENO, scrap, sizeof scrap) <= 0) break;
    }
  }
  wl_display_disconnect(w.display);
  return 0;

/* Unknown options and malformed or missing values land here and exit with status 2. */
usage:
  fprintf(stderr, "usage: %s [--fullscreen] [--size WxH] [--color RRGGBB] [--title T] [--app-id ID]\n", argv[0]);
  return 2;
}
