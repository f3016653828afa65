# The native Wayland stand-ins for the e2e tests: a window that reports the
# input it gets (wl-test-window) and a virtual pointer and keyboard
# (wl-input). Their protocol code is generated from the protocol files with
# wayland-scanner, as any Wayland client does.
find_package(PkgConfig REQUIRED)
pkg_check_modules(WAYLAND_TOOLS REQUIRED IMPORTED_TARGET wayland-client xkbcommon)
pkg_get_variable(WAYLAND_PROTOCOLS_DIR wayland-protocols pkgdatadir)
find_program(WAYLAND_SCANNER wayland-scanner REQUIRED)
# KDE's fake input comes from Debian's plasma-wayland-protocols.
find_file(KDE_FAKE_INPUT_XML fake-input.xml PATHS /usr/share/plasma-wayland-protocols REQUIRED NO_DEFAULT_PATH)

set(wayland_tool_protocols
  ${WAYLAND_PROTOCOLS_DIR}/stable/xdg-shell/xdg-shell.xml
  ${WAYLAND_PROTOCOLS_DIR}/unstable/xdg-output/xdg-output-unstable-v1.xml
  ${CMAKE_CURRENT_LIST_DIR}/protocols/wlr-virtual-pointer-unstable-v1.xml
  ${CMAKE_CURRENT_LIST_DIR}/protocols/virtual-keyboard-unstable-v1.xml
  ${KDE_FAKE_INPUT_XML})
set(protocol_out ${CMAKE_CURRENT_BINARY_DIR}/wayland-protocols)
file(MAKE_DIRECTORY ${protocol_out})
set(protocol_sources)
foreach(xml IN LISTS wayland_tool_protocols)
  get_filename_component(stem ${xml} NAME_WE)
  add_custom_command(
    OUTPUT ${protocol_out}/${stem}-client-protocol.h ${protocol_out}/${stem}-protocol.c
    COMMAND ${WAYLAND_SCANNER} client-header ${xml} ${protocol_out}/${stem}-client-protocol.h
    COMMAND ${WAYLAND_SCANNER} private-code ${xml} ${protocol_out}/${stem}-protocol.c
    DEPENDS ${xml} VERBATIM)
  list(APPEND protocol_sources ${protocol_out}/${stem}-protocol.c ${protocol_out}/${stem}-client-protocol.h)
endforeach()
add_library(wayland-tool-protocols STATIC ${protocol_sources})
target_include_directories(wayland-tool-protocols PUBLIC ${protocol_out})
target_link_libraries(wayland-tool-protocols PUBLIC PkgConfig::WAYLAND_TOOLS)

add_executable(wl-test-window ${CMAKE_CURRENT_LIST_DIR}/wl_test_window.c)
target_link_libraries(wl-test-window PRIVATE wayland-tool-protocols)
add_executable(wl-input ${CMAKE_CURRENT_LIST_DIR}/wl_input.c)
target_link_libraries(wl-input PRIVATE wayland-tool-protocols)

# KWin's screenshots come over D-Bus with a pipe for the pixels.
pkg_check_modules(GIO_UNIX REQUIRED IMPORTED_TARGET gio-unix-2.0)
add_executable(kwin-screenshot ${CMAKE_CURRENT_LIST_DIR}/kwin_screenshot.c)
target_link_libraries(kwin-screenshot PRIVATE PkgConfig::GIO_UNIX)
