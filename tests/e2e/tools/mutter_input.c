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
#include <gio/gio.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "input_names.h"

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
    uint32_t code = first ? button_code(first) : 0;
    if (!code) return "unknown button (left, right, middle, side, extra)";
    if (strcmp(verb, "up") != 0 && !button(code, TRUE, error)) return "button";
    if (strcmp(verb, "down") != 0 && !button(code, FALSE, error)) return "button";
    return NULL;
  }
  if (strcmp(verb, "keydown") == 0 || strcmp(verb, "keyup") == 0) {
    uint32_t code = first ? key_code(first) : 0;
    if (!code) return "unknown key";
    return key(code, strcmp(verb, "keydown") == 0, error) ? NULL : "key";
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
                                        "org.gnome.Mutter.RemoteDesktop", "CreateSession", NULL, G_VARIANT_TYPE("(o)"),
                                        G_DBUS_CALL_FLAGS_NONE, 10000, NULL, &error)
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
