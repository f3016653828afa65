# Debian packages from this build: `vantelo` (the app, with its desktop entry,
# icons and AppStream metadata) and `vantelo-relay` (the relay and its
# systemd service). scripts/package runs cpack on the build; see README.md.
#
# Each install() rule names its component: app or relay. Destinations under
# /etc and /lib are absolute, as Debian wants them there whatever the prefix.
set(VANTELO_PACKAGING_DIR ${CMAKE_SOURCE_DIR}/packaging)

# The documentation every Debian package carries: copyright, a compressed
# changelog (changelog.gz: the version has no Debian revision, so the package
# is native) and a compressed manual page. gzip -n keeps the time out of the
# files, so the package is the same from the same source.
find_program(GZIP_EXECUTABLE gzip REQUIRED)
# string(TIMESTAMP) honours SOURCE_DATE_EPOCH.
string(TIMESTAMP changelog_date "%a, %d %b %Y %H:%M:%S +0000" UTC)
function(vantelo_gzip source target)
  configure_file(${source} ${target} COPYONLY)
  execute_process(COMMAND ${GZIP_EXECUTABLE} -9nf ${target} RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "gzip failed on ${target}")
  endif()
endfunction()
function(vantelo_package_docs package component)
  set(dir ${CMAKE_BINARY_DIR}/packaging/${package})
  string(REPLACE "@PACKAGE@" "${package}" text "${VANTELO_CHANGELOG_TEMPLATE}")
  string(REPLACE "@VERSION@" "${PROJECT_VERSION}" text "${text}")
  string(REPLACE "@DATE@" "${changelog_date}" text "${text}")
  file(WRITE ${dir}/changelog.in "${text}")
  vantelo_gzip(${dir}/changelog.in ${dir}/changelog)
  vantelo_gzip(${VANTELO_PACKAGING_DIR}/man/${package}.1 ${dir}/${package}.1)
  install(FILES ${VANTELO_PACKAGING_DIR}/copyright ${dir}/changelog.gz
    DESTINATION share/doc/${package} COMPONENT ${component})
  install(FILES ${dir}/${package}.1.gz DESTINATION share/man/man1 COMPONENT ${component})
endfunction()
file(READ ${VANTELO_PACKAGING_DIR}/changelog.in VANTELO_CHANGELOG_TEMPLATE)

# The relay: binary, service unit, its options file, its README.
install(TARGETS vantelo-relay RUNTIME DESTINATION bin COMPONENT relay)
install(FILES ${CMAKE_SOURCE_DIR}/relay/vantelo-relay.service DESTINATION /lib/systemd/system COMPONENT relay)
install(FILES ${VANTELO_PACKAGING_DIR}/relay/vantelo-relay.default DESTINATION /etc/default
  RENAME vantelo-relay COMPONENT relay)
install(FILES ${CMAKE_SOURCE_DIR}/relay/README.md DESTINATION share/doc/vantelo-relay COMPONENT relay)
vantelo_package_docs(vantelo-relay relay)

if(VANTELO_BUILD_APP)
  install(TARGETS vantelo RUNTIME DESTINATION bin COMPONENT app)
  install(FILES ${VANTELO_PACKAGING_DIR}/linux/com.quorbel.vantelo.desktop DESTINATION share/applications COMPONENT app)
  install(FILES ${VANTELO_PACKAGING_DIR}/linux/com.quorbel.vantelo.metainfo.xml DESTINATION share/metainfo COMPONENT app)
  foreach(size 16 24 32 48 64 128 256 512)
    install(FILES ${VANTELO_PACKAGING_DIR}/linux/icons/${size}x${size}/com.quorbel.vantelo.png
      DESTINATION share/icons/hicolor/${size}x${size}/apps COMPONENT app)
  endforeach()
  install(FILES ${CMAKE_SOURCE_DIR}/pages/public/brand/qbl-mark.svg DESTINATION share/icons/hicolor/scalable/apps
    RENAME com.quorbel.vantelo.svg COMPONENT app)
  vantelo_package_docs(vantelo app)
  # The Wayland helper goes beside vantelo, where vantelo looks for it.
  if(TARGET vantelo-layer)
    install(TARGETS vantelo-layer RUNTIME DESTINATION bin COMPONENT app)
    vantelo_gzip(${VANTELO_PACKAGING_DIR}/man/vantelo-layer.1 ${CMAKE_BINARY_DIR}/packaging/vantelo/vantelo-layer.1)
    install(FILES ${CMAKE_BINARY_DIR}/packaging/vantelo/vantelo-layer.1.gz DESTINATION share/man/man1 COMPONENT app)
  endif()
  set(CPACK_COMPONENTS_ALL app relay)
else()
  set(CPACK_COMPONENTS_ALL relay)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vantelo)
set(CPACK_PACKAGE_VENDOR Quorbel)
set(CPACK_PACKAGE_CONTACT "Quorbel <packages@quorbel.com>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_RELEASE "")
# Runtime dependencies from the binaries themselves (dpkg-shlibdeps), so the
# list follows what the build links.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)

set(CPACK_DEBIAN_APP_PACKAGE_NAME vantelo)
set(CPACK_DEBIAN_APP_DESCRIPTION "point at things on a screen shared in a video call
Vantelo lets one person point at things on another person's screen while
that person shares it through any video-call app. The host's pointer, inside
a box drawn around the call window, is drawn on the guest's screen in a
click-through overlay, with click-like pulses and short text notes, through
a relay server.

Vantelo captures no screen and controls nothing: it sends only positions,
pulses and typed text, and moves no pointer on the guest's machine.")
# What dpkg-shlibdeps cannot see, as nothing links it: Qt's X11 platform
# plugin, loaded at run time. (The WebEngine helper process comes with
# libqt6webenginecore6's own dependencies.)
set(CPACK_DEBIAN_APP_PACKAGE_DEPENDS "qt6-qpa-plugins")
# The Wayland helper's: Qt 5's Wayland platform plugin and the layer-shell
# integration plugin that layer-shell-qt loads into it.
if(TARGET vantelo-layer)
  string(APPEND CPACK_DEBIAN_APP_PACKAGE_DEPENDS ", qtwayland5, layer-shell-qt")
endif()

set(CPACK_DEBIAN_RELAY_PACKAGE_NAME vantelo-relay)
set(CPACK_DEBIAN_RELAY_DESCRIPTION "relay server for Vantelo rooms
vantelo-relay carries a Vantelo room's messages (pointer positions, pulses,
text notes) between the host and the guest over WebSocket, with optional
TLS. The package runs it as a sandboxed systemd service listening on
loopback, for a TLS proxy in front; its options are in
/etc/default/vantelo-relay.")
set(CPACK_DEBIAN_RELAY_PACKAGE_CONTROL_EXTRA
  ${VANTELO_PACKAGING_DIR}/relay/conffiles ${VANTELO_PACKAGING_DIR}/relay/postinst
  ${VANTELO_PACKAGING_DIR}/relay/prerm ${VANTELO_PACKAGING_DIR}/relay/postrm)
set(CPACK_DEBIAN_RELAY_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
