# Writes build_info_values.h on every build: the short revision with "+" and
# the build time, honouring SOURCE_DATE_EPOCH for reproducible builds.
set(VANTELO_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
add_custom_target(vantelo_build_info
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_SOURCE_DIR}
          -DOUTPUT=${VANTELO_GENERATED_DIR}/build_info_values.h
          -DVERSION=${PROJECT_VERSION}
          -P ${CMAKE_SOURCE_DIR}/cmake/write_build_info.cmake
  BYPRODUCTS ${VANTELO_GENERATED_DIR}/build_info_values.h
  COMMENT "Stamping build info")
