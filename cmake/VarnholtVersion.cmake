# VARNHOLT_VERSION: the version, written once, in matlab/varnholt_version.m.
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/../matlab/varnholt_version.m varnholt_version_line
     REGEX "^v = '")
string(REGEX MATCH "[0-9]+\\.[0-9]+\\.[0-9]+" VARNHOLT_VERSION "${varnholt_version_line}")
if(NOT VARNHOLT_VERSION)
  message(FATAL_ERROR "no version in matlab/varnholt_version.m")
endif()
