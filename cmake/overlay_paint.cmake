# The overlay's QPainter code, built from the same sources for whichever Qt a
# program uses: the app links Qt 6, the Wayland layer helper Qt 5.
#
#   vantelo_add_overlay_paint(TARGET QT_GUI_TARGET)
#   vantelo_add_overlay_paint(vantelo_overlay_paint Qt6::Gui)
#   vantelo_add_overlay_paint(vantelo_overlay_paint_qt5 Qt5::Gui)
function(vantelo_add_overlay_paint target qt_gui)
  set(dir ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../src/overlay_paint)
  file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC ${dir}/include)
  target_link_libraries(${target} PUBLIC vantelo_overlay ${qt_gui})
endfunction()
