# What a build leaves on disk. Every test and benchmark program links the same static
# libraries, so they are thin archives (the archive lists the object files instead of holding
# a second copy of each). A tree built only to run the tests can keep line tables alone as its
# debug information: a sanitizer report or a backtrace still names file and line, and the
# tree is a quarter of the size and faster to build.
if(CMAKE_AR MATCHES "(^|/)([^/]*-)?ar$" OR CMAKE_AR MATCHES "llvm-ar")
  foreach(lang C CXX)
    set(CMAKE_${lang}_ARCHIVE_CREATE "<CMAKE_AR> qcT <TARGET> <LINK_FLAGS> <OBJECTS>")
    set(CMAKE_${lang}_ARCHIVE_APPEND "<CMAKE_AR> qT <TARGET> <LINK_FLAGS> <OBJECTS>")
  endforeach()
endif()

if(WEXLET_DEBUG_INFO STREQUAL "lines")
  # Placed after the build type's own -g, so it is the level the compiler takes.
  add_compile_options(-g1)
elseif(NOT WEXLET_DEBUG_INFO STREQUAL "full")
  message(FATAL_ERROR "WEXLET_DEBUG_INFO is full or lines, not \"${WEXLET_DEBUG_INFO}\"")
endif()
