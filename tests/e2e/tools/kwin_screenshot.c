/* A screenshot of an area of KWin's desktop, as the user sees it, through
 * KWin's ScreenShot2 D-Bus interface; written to stdout as a binary PPM (P6).
 * KWin answers only callers that a desktop file allows, unless it runs with
 * KWIN_SCREENSHOT_NO_PERMISSION_CHECKS=1, as the tests start it.
 *
 * Usage: kwin-screenshot X Y W H   (global logical coordinates) */
#include <errno.h>
#include <gio/gio.h>
#include <gio/gunixfdlist.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

/* QImage formats KWin may answer with: 32 bits a pixel, B, G, R, A/X in memory. */
enum { QIMAGE_RGB32 = 4, QIMAGE_ARGB32 = 5, QIMAGE_ARGB32_PREMULTIPLIED = 6 };

static int fail(const char* context, const char* reason) {
  fprintf(stderr, "kwin-screenshot: %s: %s\n", context, reason);
  return 1;
}

static guint32 result_uint(GVariant* results, const char* key) {
  guint32 value = 0;
  g_variant_lookup(results, key, "u", &value);
  return value;
}

int main(int argc, char** argv) {
  if (argc != 5) {
    fprintf(stderr, "usage: %s X Y W H\n", argv[0]);
    return 2;
  }
  gint32 x = atoi(argv[1]), y = atoi(argv[2]);
  guint32 w = (guint32)atoi(argv[3]), h = (guint32)atoi(argv[4]);

  GError* error = NULL;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, NULL, &error);
  if (!bus) return fail("session bus", error->message);
  int pipe_fds[2];
  if (pipe(pipe_fds) < 0) return fail("pipe", strerror(errno));
  GUnixFDList* fds = g_unix_fd_list_new_from_array(&pipe_fds[1], 1); /* takes the write end */
  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&options, "{sv}", "native-resolution", g_variant_new_boolean(FALSE));
  g_variant_builder_add(&options, "{sv}", "include-cursor", g_variant_new_boolean(FALSE));
  GVariant* reply = g_dbus_connection_call_with_unix_fd_list_sync(
      bus, "org.kde.KWin", "/org/kde/KWin/ScreenShot2", "org.kde.KWin.ScreenShot2", "CaptureArea",
      g_variant_new("(iiuua{sv}h)", x, y, w, h, &options, 0), G_VARIANT_TYPE("(a{sv})"), G_DBUS_CALL_FLAGS_NONE, 10000,
      fds, NULL, NULL, &error);
  g_object_unref(fds);
  if (!reply) return fail("CaptureArea", error->message);
  GVariant* results = g_variant_get_child_value(reply, 0);
  guint32 width = result_uint(results, "width"), height = result_uint(results, "height");
  guint32 stride = result_uint(results, "stride"), format = result_uint(results, "format");
  if (format != QIMAGE_RGB32 && format != QIMAGE_ARGB32 && format != QIMAGE_ARGB32_PREMULTIPLIED)
    return fail("CaptureArea", "an image format this tool does not read");
  if (stride < width * 4) return fail("CaptureArea", "a stride shorter than a row");

  /* KWin writes the pixels after it has answered, from a thread of its own. */
  size_t size = (size_t)stride * height;
  uint8_t* pixels = malloc(size);
  size_t got = 0;
  while (got < size) {
    ssize_t n = read(pipe_fds[0], pixels + got, size - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return fail("reading the image", n < 0 ? strerror(errno) : "it ended early");
    got += (size_t)n;
  }
  printf("P6\n%u %u\n255\n", width, height);
  uint8_t* row = malloc((size_t)width * 3);
  for (guint32 py = 0; py < height; py++) {
    const uint8_t* in = pixels + (size_t)py * stride;
    for (guint32 px = 0; px < width; px++) {
      row[px * 3] = in[px * 4 + 2];
      row[px * 3 + 1] = in[px * 4 + 1];
      row[px * 3 + 2] = in[px * 4];
    }
    fwrite(row, 3, width, stdout);
  }
  free(row);
  free(pixels);
  g_variant_unref(results);
  g_variant_unref(reply);
  g_object_unref(bus);
  return fflush(stdout) == 0 ? 0 : 1;
}
