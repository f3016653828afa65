/* Writes one output of a running KWin as a binary PPM on stdout, through
 * KWin's own screenshot service (org.kde.KWin.ScreenShot2 on the session
 * bus), in device pixels. KWin hands the pixels over a pipe, as a QImage's
 * bytes described by the call's answer. The tests' KWin runs with
 * KWIN_SCREENSHOT_NO_PERMISSION_CHECKS, since a test has no desktop file.
 *
 * Usage: kwin-screenshot OUTPUT-NAME */
#include <errno.h>
#include <gio/gio.h>
#include <gio/gunixfdlist.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

/* QImage::Format values KWin may answer with. */
enum { FORMAT_RGB32 = 4, FORMAT_ARGB32 = 5, FORMAT_ARGB32_PREMULTIPLIED = 6, FORMAT_RGBX8888 = 16,
       FORMAT_RGBA8888 = 17, FORMAT_RGBA8888_PREMULTIPLIED = 18 };

static int fail(const char* what, const char* why) {
  fprintf(stderr, "kwin-screenshot: %s: %s\n", what, why);
  return 1;
}

static guint32 lookup_uint(GVariant* results, const char* key) {
  guint32 value = 0;
  if (!g_variant_lookup(results, key, "u", &value)) {
    gint32 signed_value = 0;
    if (g_variant_lookup(results, key, "i", &signed_value)) value = (guint32)signed_value;
  }
  return value;
}

int main(int argc, char** argv) {
  if (argc != 2) return fail("usage", "kwin-screenshot OUTPUT-NAME");
  GError* error = NULL;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, NULL, &error);
  if (!bus) return fail("session bus", error->message);
  int fds[2];
  if (pipe(fds) != 0) return fail("pipe", strerror(errno));
  GUnixFDList* fd_list = g_unix_fd_list_new_from_array(&fds[1], 1); /* takes the write end */

  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&options, "{sv}", "native-resolution", g_variant_new_boolean(TRUE));
  g_variant_builder_add(&options, "{sv}", "include-cursor", g_variant_new_boolean(FALSE));
  GVariant* answer = g_dbus_connection_call_with_unix_fd_list_sync(
      bus, "org.kde.KWin", "/org/kde/KWin/ScreenShot2", "org.kde.KWin.ScreenShot2", "CaptureScreen",
      g_variant_new("(sa{sv}h)", argv[1], &options, 0), G_VARIANT_TYPE("(a{sv})"), G_DBUS_CALL_FLAGS_NONE, 30000,
      fd_list, NULL, NULL, &error);
  g_object_unref(fd_list); /* closes our copy of the write end: the pipe ends when KWin is done */
  if (!answer) return fail("CaptureScreen", error->message);
  GVariant* results = g_variant_get_child_value(answer, 0);
  const guint32 width = lookup_uint(results, "width");
  const guint32 height = lookup_uint(results, "height");
  const guint32 stride = lookup_uint(results, "stride");
  const guint32 format = lookup_uint(results, "format");
  if (width == 0 || height == 0 || stride < width * 4) return fail("CaptureScreen", "no image size in the answer");

  const size_t size = (size_t)stride * height;
  unsigned char* data = malloc(size);
  size_t got = 0;
  while (got < size) {
    const ssize_t n = read(fds[0], data + got, size - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return fail("reading the image", n == 0 ? "the pipe ended early" : strerror(errno));
    got += (size_t)n;
  }

  printf("P6\n%u %u\n255\n", width, height);
  unsigned char* row = malloc((size_t)width * 3);
  for (guint32 y = 0; y < height; y++) {
    const unsigned char* in = data + (size_t)y * stride;
    for (guint32 x = 0; x < width; x++) {
      const unsigned char* px = in + x * 4;
      unsigned char* out = row + x * 3;
      switch (format) {
        case FORMAT_RGB32:
        case FORMAT_ARGB32:
        case FORMAT_ARGB32_PREMULTIPLIED: /* 0xAARRGGBB, little-endian in memory: B G R A */
          out[0] = px[2], out[1] = px[1], out[2] = px[0];
          break;
        case FORMAT_RGBX8888:
        case FORMAT_RGBA8888:
        case FORMAT_RGBA8888_PREMULTIPLIED:
          out[0] = px[0], out[1] = px[1], out[2] = px[2];
          break;
        default: {
          char why[64];
          snprintf(why, sizeof why, "image format %u is not one this tool reads", format);
          return fail("CaptureScreen", why);
        }
      }
    }
    fwrite(row, 1, (size_t)width * 3, stdout);
  }
  return fflush(stdout) == 0 ? 0 : fail("stdout", strerror(errno));
}
