/* Drives the pointer and keyboard of a Wayland compositor the way a person
 * would, through the compositor's own virtual-input protocols: the wlroots
 * virtual pointer and virtual keyboard (sway), or KDE's fake input (KWin).
 * Input made this way passes through the compositor's whole input path, so a
 * test sees exactly what a real mouse or keyboard would cause.
 *
 * Commands on stdin, one a line; each is answered with "ok" once the
 * compositor has handled it (a round trip), or "error MESSAGE":
 *   move X Y          pointer to (X, Y) in the compositor's global layout,
 *                     logical points, fractions allowed
 *   down|up BUTTON    left, right, middle, side, extra
 *   click BUTTON      down and up
 *   key COMBO         press and release, e.g. "a", "Escape", "ctrl+alt+f5";
 *                     a number is taken as an evdev key code
 *   keydown|keyup KEY
 *   sync              a round trip only
 * The first line is "ready wlr" or "ready kde" (the protocols found), with
 * the layout's bounding box: "ready wlr 0 0 1280 800". */
#define _GNU_SOURCE
#include <ctype.h>
#include <errno.h>
#include <linux/input-event-codes.h>
#include <stdbool.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include "fake-input-client-protocol.h"
#include "virtual-keyboard-unstable-v1-client-protocol.h"
#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"
#include "xdg-output-unstable-v1-client-protocol.h"

#define MAX_OUTPUTS 8

struct output {
  struct wl_output* output;
  struct zxdg_output_v1* xdg;
  int32_t x, y, w, h; /* logical */
};

struct input {
  struct wl_display* display;
  struct wl_seat* seat;
  struct zxdg_output_manager_v1* xdg_outputs;
  struct output outputs[MAX_OUTPUTS];
  int n_outputs;
  struct zwlr_virtual_pointer_manager_v1* pointer_manager;
  struct zwp_virtual_keyboard_manager_v1* keyboard_manager;
  struct zwlr_virtual_pointer_v1* pointer;
  struct zwp_virtual_keyboard_v1* keyboard;
  struct org_kde_kwin_fake_input* fake;
  struct xkb_state* xkb;
  int32_t min_x, min_y, max_x, max_y; /* the layout's bounding box */
};

static uint32_t now_ms(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (uint32_t)(t.tv_sec * 1000 + t.tv_nsec / 1000000);
}

static void xdg_position(void* data, struct zxdg_output_v1* xdg, int32_t x, int32_t y) {
  (void)xdg;
  struct output* o = data;
  o->x = x;
  o->y = y;
}
static void xdg_size(void* data, struct zxdg_output_v1* xdg, int32_t w, int32_t h) {
  (void)xdg;
  struct output* o = data;
  o->w = w;
  o->h = h;
}
static void xdg_done(void* data, struct zxdg_output_v1* xdg) { (void)data, (void)xdg; }
static void xdg_name(void* data, struct zxdg_output_v1* xdg, const char* name) { (void)data, (void)xdg, (void)name; }
static void xdg_description(void* data, struct zxdg_output_v1* xdg, const char* d) { (void)data, (void)xdg, (void)d; }
static const struct zxdg_output_v1_listener xdg_output_listener = {.logical_position = xdg_position,
                                                                   .logical_size = xdg_size,
                                                                   .done = xdg_done,
                                                                   .name = xdg_name,
                                                                   .description = xdg_description};

static void global_added(void* data, struct wl_registry* registry, uint32_t name, const char* interface,
                         uint32_t version) {
  struct input* in = data;
  if (strcmp(interface, wl_seat_interface.name) == 0 && !in->seat) {
    in->seat = wl_registry_bind(registry, name, &wl_seat_interface, 1);
  } else if (strcmp(interface, wl_output_interface.name) == 0 && in->n_outputs < MAX_OUTPUTS) {
    in->outputs[in->n_outputs++].output = wl_registry_bind(registry, name, &wl_output_interface, 1);
  } else if (strcmp(interface, zxdg_output_manager_v1_interface.name) == 0) {
    in->xdg_outputs = wl_registry_bind(registry, name, &zxdg_output_manager_v1_interface, version < 2 ? version : 2);
  } else if (strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0) {
    in->pointer_manager = wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1);
  } else if (strcmp(interface, zwp_virtual_keyboard_manager_v1_interface.name) == 0) {
    in->keyboard_manager = wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1);
  } else if (strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0 && version >= 4) {
    in->fake = wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, 4);
  }
}
static void global_removed(void* data, struct wl_registry* registry, uint32_t name) {
  (void)data, (void)registry, (void)name;
}
static const struct wl_registry_listener registry_listener = {.global = global_added, .global_remove = global_removed};

/* The wlroots virtual keyboard carries no keymap of its own, and it does not
 * derive the modifier state from the keys: both are the client's to send. */
static bool setup_keymap(struct input* in) {
  struct xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
  struct xkb_rule_names names = {.rules = "evdev", .model = "pc105", .layout = "us"};
  struct xkb_keymap* keymap = context ? xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS) : NULL;
  if (!keymap) return false;
  char* text = xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1);
  size_t size = strlen(text) + 1;
  int fd = memfd_create("wl-input-keymap", MFD_CLOEXEC);
  if (fd < 0 || write(fd, text, size) != (ssize_t)size) return false;
  zwp_virtual_keyboard_v1_keymap(in->keyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd, (uint32_t)size);
  close(fd);
  free(text);
  in->xkb = xkb_state_new(keymap);
  xkb_keymap_unref(keymap);
  xkb_context_unref(context);
  return in->xkb != NULL;
}

static const struct {
  const char* name;
  uint32_t code;
} named_keys[] = {
    {"escape", KEY_ESC},
    {"esc", KEY_ESC},
    {"return", KEY_ENTER},
    {"enter", KEY_ENTER},
    {"tab", KEY_TAB},
    {"space", KEY_SPACE},
    {"backspace", KEY_BACKSPACE},
    {"ctrl", KEY_LEFTCTRL},
    {"control", KEY_LEFTCTRL},
    {"shift", KEY_LEFTSHIFT},
    {"alt", KEY_LEFTALT},
    {"super", KEY_LEFTMETA},
    {"meta", KEY_LEFTMETA},
    {"left", KEY_LEFT},
    {"right", KEY_RIGHT},
    {"up", KEY_UP},
    {"down", KEY_DOWN},
    {"home", KEY_HOME},
    {"end", KEY_END},
    {"minus", KEY_MINUS},
    {"equal", KEY_EQUAL},
    {"comma", KEY_COMMA},
    {"period", KEY_DOT},
    {"slash", KEY_SLASH},
    {"semicolon", KEY_SEMICOLON},
};
static const uint32_t letter_keys[26] = {KEY_A, KEY_B, KEY_C, KEY_D, KEY_E, KEY_F, KEY_G, KEY_H, KEY_I,
                                         KEY_J, KEY_K, KEY_L, KEY_M, KEY_N, KEY_O, KEY_P, KEY_Q, KEY_R,
                                         KEY_S, KEY_T, KEY_U, KEY_V, KEY_W, KEY_X, KEY_Y, KEY_Z};
static const uint32_t digit_keys[10] = {KEY_0, KEY_1, KEY_2, KEY_3, KEY_4, KEY_5, KEY_6, KEY_7, KEY_8, KEY_9};
static const uint32_t function_keys[12] = {KEY_F1, KEY_F2, KEY_F3, KEY_F4,  KEY_F5,  KEY_F6,
                                           KEY_F7, KEY_F8, KEY_F9, KEY_F10, KEY_F11, KEY_F12};

/* An evdev key code for a name, or 0. */
static uint32_t key_code(const char* name) {
  if (strlen(name) == 1 && isalpha((unsigned char)name[0])) return letter_keys[tolower((unsigned char)name[0]) - 'a'];
  if (strlen(name) == 1 && isdigit((unsigned char)name[0])) return digit_keys[name[0] - '0'];
  if ((name[0] == 'f' || name[0] == 'F') && isdigit((unsigned char)name[1])) {
    int n = atoi(name + 1);
    return n >= 1 && n <= 12 ? function_keys[n - 1] : 0;
  }
  for (size_t i = 0; i < sizeof named_keys / sizeof named_keys[0]; i++)
    if (strcasecmp(name, named_keys[i].name) == 0) return named_keys[i].code;
  char* end;
  unsigned long code = strtoul(name, &end, 10);
  return *name && *end == '\0' ? (uint32_t)code : 0;
}

static uint32_t button_code(const char* name) {
  if (strcmp(name, "left") == 0) return BTN_LEFT;
  if (strcmp(name, "right") == 0) return BTN_RIGHT;
  if (strcmp(name, "middle") == 0) return BTN_MIDDLE;
  if (strcmp(name, "side") == 0) return BTN_SIDE;
  if (strcmp(name, "extra") == 0) return BTN_EXTRA;
  return 0;
}

static void send_key(struct input* in, uint32_t code, bool pressed) {
  if (in->fake) {
    org_kde_kwin_fake_input_keyboard_key(in->fake, code,
                                         pressed ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
    return;
  }
  zwp_virtual_keyboard_v1_key(in->keyboard, now_ms(), code,
                              pressed ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
  xkb_state_update_key(in->xkb, code + 8, pressed ? XKB_KEY_DOWN : XKB_KEY_UP);
  zwp_virtual_keyboard_v1_modifiers(in->keyboard, xkb_state_serialize_mods(in->xkb, XKB_STATE_MODS_DEPRESSED),
                                    xkb_state_serialize_mods(in->xkb, XKB_STATE_MODS_LATCHED),
                                    xkb_state_serialize_mods(in->xkb, XKB_STATE_MODS_LOCKED),
                                    xkb_state_serialize_layout(in->xkb, XKB_STATE_LAYOUT_EFFECTIVE));
}

static void send_button(struct input* in, uint32_t code, bool pressed) {
  uint32_t state = pressed ? WL_POINTER_BUTTON_STATE_PRESSED : WL_POINTER_BUTTON_STATE_RELEASED;
  if (in->fake) {
    org_kde_kwin_fake_input_button(in->fake, code, state);
    return;
  }
  zwlr_virtual_pointer_v1_button(in->pointer, now_ms(), code, state);
  zwlr_virtual_pointer_v1_frame(in->pointer);
}

/* Absolute motion in wlroots is a fraction of the layout's bounding box,
 * given as x / x_extent; a fine extent keeps fractional points. */
static void send_move(struct input* in, double x, double y) {
  if (in->fake) {
    org_kde_kwin_fake_input_pointer_motion_absolute(in->fake, wl_fixed_from_double(x), wl_fixed_from_double(y));
    return;
  }
  const double fine = 256.0;
  uint32_t w = (uint32_t)((in->max_x - in->min_x) * fine);
  uint32_t h = (uint32_t)((in->max_y - in->min_y) * fine);
  double fx = (x - in->min_x) * fine;
  double fy = (y - in->min_y) * fine;
  fx = fx < 0 ? 0 : fx > w ? w : fx;
  fy = fy < 0 ? 0 : fy > h ? h : fy;
  zwlr_virtual_pointer_v1_motion_absolute(in->pointer, now_ms(), (uint32_t)fx, (uint32_t)fy, w, h);
  zwlr_virtual_pointer_v1_frame(in->pointer);
}

/* Carries out one command line; returns NULL or an error message. */
static const char* run_command(struct input* in, char* line) {
  char* save = NULL;
  char* verb = strtok_r(line, " \t\n", &save);
  char* first = strtok_r(NULL, " \t\n", &save);
  char* second = strtok_r(NULL, " \t\n", &save);
  if (!verb) return "empty command";
  if (strcmp(verb, "sync") == 0) return NULL;
  if (strcmp(verb, "move") == 0) {
    char *end1, *end2;
    if (!first || !second) return "move: needs X Y";
    double x = strtod(first, &end1), y = strtod(second, &end2);
    if (*end1 || *end2) return "move: X and Y must be numbers";
    send_move(in, x, y);
    return NULL;
  }
  if (strcmp(verb, "down") == 0 || strcmp(verb, "up") == 0 || strcmp(verb, "click") == 0) {
    uint32_t code = first ? button_code(first) : 0;
    if (!code) return "unknown button (left, right, middle, side, extra)";
    if (strcmp(verb, "up") != 0) send_button(in, code, true);
    if (strcmp(verb, "down") != 0) send_button(in, code, false);
    return NULL;
  }
  if (strcmp(verb, "keydown") == 0 || strcmp(verb, "keyup") == 0) {
    uint32_t code = first ? key_code(first) : 0;
    if (!code) return "unknown key";
    send_key(in, code, strcmp(verb, "keydown") == 0);
    return NULL;
  }
  if (strcmp(verb, "key") == 0) {
    if (!first) return "key: needs a key";
    uint32_t codes[8];
    int n = 0;
    char* inner = NULL;
    for (char* part = strtok_r(first, "+", &inner); part; part = strtok_r(NULL, "+", &inner)) {
      if (n == 8) return "key: too many keys";
      if (!(codes[n++] = key_code(part))) return "unknown key";
    }
    for (int i = 0; i < n; i++) send_key(in, codes[i], true);
    for (int i = n - 1; i >= 0; i--) send_key(in, codes[i], false);
    return NULL;
  }
  return "unknown command";
}

int main(void) {
  struct input in = {0};
  in.display = wl_display_connect(NULL);
  if (!in.display) {
    fprintf(stderr, "wl-input: cannot connect to the Wayland display\n");
    return 1;
  }
  struct wl_registry* registry = wl_display_get_registry(in.display);
  wl_registry_add_listener(registry, &registry_listener, &in);
  wl_display_roundtrip(in.display);
  if (in.xdg_outputs) {
    for (int i = 0; i < in.n_outputs; i++) {
      in.outputs[i].xdg = zxdg_output_manager_v1_get_xdg_output(in.xdg_outputs, in.outputs[i].output);
      zxdg_output_v1_add_listener(in.outputs[i].xdg, &xdg_output_listener, &in.outputs[i]);
    }
    wl_display_roundtrip(in.display);
  }
  for (int i = 0; i < in.n_outputs; i++) {
    struct output* o = &in.outputs[i];
    if (i == 0 || o->x < in.min_x) in.min_x = o->x;
    if (i == 0 || o->y < in.min_y) in.min_y = o->y;
    if (i == 0 || o->x + o->w > in.max_x) in.max_x = o->x + o->w;
    if (i == 0 || o->y + o->h > in.max_y) in.max_y = o->y + o->h;
  }

  const char* kind;
  if (in.pointer_manager && in.keyboard_manager && in.seat) {
    kind = "wlr";
    in.pointer = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(in.pointer_manager, in.seat);
    in.keyboard = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(in.keyboard_manager, in.seat);
    if (!setup_keymap(&in)) {
      fprintf(stderr, "wl-input: cannot build a keymap\n");
      return 1;
    }
  } else if (in.fake) {
    kind = "kde";
    org_kde_kwin_fake_input_authenticate(in.fake, "wl-input", "end-to-end tests drive the pointer and keyboard");
  } else {
    fprintf(stderr,
            "wl-input: the compositor offers neither the wlroots virtual pointer and keyboard nor "
            "KDE fake input (on KWin, start it with KWIN_WAYLAND_NO_PERMISSION_CHECKS=1)\n");
    return 1;
  }
  if (wl_display_roundtrip(in.display) < 0) {
    fprintf(stderr, "wl-input: the compositor refused the virtual devices\n");
    return 1;
  }
  printf("ready %s %d %d %d %d\n", kind, in.min_x, in.min_y, in.max_x - in.min_x, in.max_y - in.min_y);
  fflush(stdout);

  char* line = NULL;
  size_t capacity = 0;
  while (getline(&line, &capacity, stdin) > 0) {
    const char* error = run_command(&in, line);
    if (!error && wl_display_roundtrip(in.display) < 0) error = "the compositor closed the connection";
    if (error)
      printf("error %s\n", error);
    else
      printf("ok\n");
    fflush(stdout);
    if (wl_display_get_error(in.display)) return 1;
  }
  free(line);
  wl_display_disconnect(in.display);
  return 0;
}
