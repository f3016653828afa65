/* The pointer and keyboard of mutter (GNOME), driven the way wl-input drives
 * sway and KWin, with the same commands on stdin and the same answers.
 * mutter offers clients no virtual-input protocol; its RemoteDesktop D-Bus
 * interface is the one way in. A session lives as long as the connection
 * that made it, hence a program rather than single gdbus calls.
 *
 * Absolute motion needs a screen-cast stream there, which needs PipeWire; so
 * this moves relatively, from a position it knows: it first pushes the
 * pointer far past the top-left corner, where mutter stops it at (0, 0).
 * That lands exactly only with a flat acceleration profile, which the tests'
 * mutter has (support/wayland.js).
 *
 * Usage: mutter-input   (then as wl-input: move, down, up, click, key,
 * keydown, keyup, sync; "ready gnome" first) */
#include <ctype.h>
#include <gio/gio.h>
#include <linux/input-event-codes.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

static GDBusConnection* bus;
static char* session;

static gboolean call(const char* method, GVariant* args, GError** error) {
  GVariant* reply = g_dbus_connection_call_sync(bus, "org.gnome.Mutter.RemoteDesktop", session,
                                                "org.gnome.Mutter.RemoteDesktop.Session", method, args, NULL,
                                                G_DBUS_CALL_FLAGS_NONE, 30000, NULL, error);
  if (!reply) return FALSE;
  g_variant_unref(reply);
  return TRUE;
}

static const struct {
  const char* name;
  guint32 code;
} named_keys[] = {
    {"escape", KEY_ESC},     {"esc", KEY_ESC},          {"return", KEY_ENTER},      {"enter", KEY_ENTER},
    {"tab", KEY_TAB},        {"space", KEY_SPACE},      {"backspace", KEY_BACKSPACE}, {"ctrl", KEY_LEFTCTRL},
    {"control", KEY_LEFTCTRL}, {"shift", KEY_LEFTSHIFT}, {"alt", KEY_LEFTALT},       {"super", KEY_LEFTMETA},
    {"meta", KEY_LEFTMETA},  {"left", KEY_LEFT},        {"right", KEY_RIGHT},       {"up", KEY_UP},
    {"down", KEY_DOWN},
};
static const guint32 letter_keys[26] = {KEY_A, KEY_B, KEY_C, KEY_D, KEY_E, KEY_F, KEY_G, KEY_H, KEY_I,
                                        KEY_J, KEY_K, KEY_L, KEY_M, KEY_N, KEY_O, KEY_P, KEY_Q, KEY_R,
                                        KEY_S, KEY_T, KEY_U, KEY_V, KEY_W, KEY_X, KEY_Y, KEY_Z};
static const guint32 digit_keys[10] = {KEY_0, KEY_1, KEY_2, KEY_3, KEY_4, KEY_5, KEY_6, KEY_7, KEY_8, KEY_9};

static guint32 key_code(const char* name) {
  if (strlen(name) == 1 && isalpha((unsigned char)name[0])) return letter_keys[tolower((unsigned char)name[0]) - 'a'];
  if (strlen(name) == 1 && isdigit((unsigned char)name[0])) return digit_keys[name[0] - '0'];
  if ((name[0] == 'f' || name[0] == 'F') && isdigit((unsigned char)name[1])) {
    int n = atoi(name + 1);
    return n >= 1 && n <= 10 ? (guint32)(KEY_F1 + n - 1) : n == 11 ? KEY_F11 : n == 12 ? KEY_F12 : 0;
  }
  for (size_t i = 0; i < sizeof named_keys / sizeof named_keys[0]; i++)
    if (strcasecmp(name, named_keys[i].name) == 0) return named_keys[i].code;
  char* end;
  unsigned long code = strtoul(name, &end, 10);
  return *name && *end == '\0' ? (guint32)code : 0;
}

static guint32 button_code(const char* name) {
  if (strcmp(name, "left") == 0) return BTN_LEFT;
  if (strcmp(name, "right") == 0) return BTN_RIGHT;
  if (strcmp(name, "middle") == 0) return BTN_MIDDLE;
  if (strcmp(name, "side") == 0) return BTN_SIDE;
  if (strcmp(name, "extra") == 0) return BTN_EXTRA;
  return 0;
}

static gboolean key(guint32 code, gboolean pressed, GError** error) {
  return call("NotifyKeyboardKeycode", g_variant_new("(ub)", code, pressed), error);
}

static gboolean button(guint32 code, gboolean pressed, GError** error) {
  return call("NotifyPointerButton", g_variant_new("(ib)", (gint32)code, pressed), error);
}

/* Each move starts again from the corner: the position this program last
 * sent is not always where the pointer is. And each is made twice: the
 * first motion after a pause was seen to land off target. */
static gboolean move_to(double x, double y, GError** error) {
  for (int i = 0; i < 2; i++) {
    if (!call("NotifyPointerMotionRelative", g_variant_new("(dd)", -100000.0, -100000.0), error) ||
        !call("NotifyPointerMotionRelative", g_variant_new("(dd)", x, y), error))
      return FALSE;
  }
  return TRUE;
}

/* Carries out one command line; on failure sets `error` or returns a message. */
static const char* run_command(char* line, GError** error) {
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
    return move_to(x, y, error) ? NULL : "move";
  }
  if (strcmp(verb, "down") == 0 || strcmp(verb, "up") == 0 || strcmp(verb, "click") == 0) {
    guint32 code = first ? button_code(first) : 0;
    if (!code) return "unknown button (left, right, middle, side, extra)";
    if (strcmp(verb, "up") != 0 && !button(code, TRUE, error)) return "button";
    if (strcmp(verb, "down") != 0 && !button(code, FALSE, error)) return "button";
    return NULL;
  }
  if (strcmp(verb, "keydown") == 0 || strcmp(verb, "keyup") == 0) {
    guint32 code = first ? key_code(first) : 0;
    if (!code) return "unknown key";
    return key(code, strcmp(verb, "keydown") == 0, error) ? NULL : "key";
  }
  if (strcmp(verb, "key") == 0) {
    if (!first) return "key: needs a key";
    guint32 codes[8];
    int n = 0;
    char* inner = NULL;
    for (char* part = strtok_r(first, "+", &inner); part; part = strtok_r(NULL, "+", &inner)) {
      if (n == 8) return "key: too many keys";
      if (!(codes[n++] = key_code(part))) return "unknown key";
    }
    for (int i = 0; i < n; i++)
      if (!key(codes[i], TRUE, error)) return "key";
    for (int i = n - 1; i >= 0; i--)
      if (!key(codes[i], FALSE, error)) return "key";
    return NULL;
  }
  return "unknown command";
}

int main(void) {
  GError* error = NULL;
  bus = g_bus_get_sync(G_BUS_TYPE_SESSION, NULL, &error);
  GVariant* reply =
      bus ? g_dbus_connection_call_sync(bus, "org.gnome.Mutter.RemoteDesktop", "/org/gnome/Mutter/RemoteDesktop",
                                        "org.gnome.Mutter.RemoteDesktop", "CreateSession", NULL,
                                        G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE, 10000, NULL, &error)
          : NULL;
  if (!reply) {
    fprintf(stderr, "mutter-input: remote desktop session: %s\n", error->message);
    return 1;
  }
  g_variant_get(reply, "(o)", &session);
  g_variant_unref(reply);
  if (!call("Start", NULL, &error)) {
    fprintf(stderr, "mutter-input: starting the session: %s\n", error->message);
    return 1;
  }
  if (!move_to(0, 0, &error)) {
    fprintf(stderr, "mutter-input: moving the pointer: %s\n", error->message);
    return 1;
  }
  /* mutter adds the virtual keyboard to the seat on its first key; until
   * then no window can hold the keyboard focus. Shift alone types nothing. */
  if (!key(KEY_LEFTSHIFT, TRUE, &error) || !key(KEY_LEFTSHIFT, FALSE, &error)) {
    fprintf(stderr, "mutter-input: the first key: %s\n", error->message);
    return 1;
  }
  printf("ready gnome\n");
  fflush(stdout);

  char* line = NULL;
  size_t capacity = 0;
  while (getline(&line, &capacity, stdin) > 0) {
    const char* failed = run_command(line, &error);
    if (failed && error) {
      printf("error %s: %s\n", failed, error->message);
      g_clear_error(&error);
    } else if (failed) {
      printf("error %s\n", failed);
    } else {
      printf("ok\n");
    }
    fflush(stdout);
  }
  free(line);
  call("Stop", NULL, NULL);
  return 0;
}
