/* The key and button names the input tools take on their command lines,
 * as evdev codes: one table for wl-input and mutter-input alike. */
#ifndef INPUT_NAMES_H
#define INPUT_NAMES_H

#include <ctype.h>
#include <linux/input-event-codes.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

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

/* An evdev key code for a name ("a", "F5", "Escape", "ctrl") or a number; 0 if none. */
static inline uint32_t key_code(const char* name) {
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

/* An evdev button code for left, right, middle, side or extra; 0 if none. */
static inline uint32_t button_code(const char* name) {
  if (strcmp(name, "left") == 0) return BTN_LEFT;
  if (strcmp(name, "right") == 0) return BTN_RIGHT;
  if (strcmp(name, "middle") == 0) return BTN_MIDDLE;
  if (strcmp(name, "side") == 0) return BTN_SIDE;
  if (strcmp(name, "extra") == 0) return BTN_EXTRA;
  return 0;
}

#endif
