# The build's identity: its version (shown in the diagnostics and compared at start-up, so that
# the release notice and the setup after a new build appear once per build) and the support
# contact a release names.
set(WEXLET_BUILD_VERSION "" CACHE STRING
    "Build version (empty: the project version and the git commit of the source tree)")
set(WEXLET_SUPPORT_CONTACT "" CACHE STRING
    "Support contact address shown in the start-up diagnostics (a release sets it; empty: none)")
# Build trees configured earlier cached an invented address as the default; none is set there.
if(WEXLET_SUPPORT_CONTACT STREQUAL "support@wexlet.invalid")
  set_property(CACHE WEXLET_SUPPORT_CONTACT PROPERTY VALUE "")
endif()

if(WEXLET_BUILD_VERSION)
  set(wexletBuildVersion "${WEXLET_BUILD_VERSION}")
else()
  set(wexletBuildVersion "${PROJECT_VERSION}")
  find_package(Git QUIET)
  if(GIT_FOUND)
    execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --short=12 HEAD
                    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} RESULT_VARIABLE gitFailed
                    OUTPUT_VARIABLE gitCommit OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(NOT gitFailed AND gitCommit)
      set(wexletBuildVersion "${PROJECT_VERSION}+${gitCommit}")
      # Every move of HEAD (a commit, a checkout, a pull) is logged here and configures the
      # build again, so the version follows the commit that is built.
      foreach(gitFile HEAD logs/HEAD)
        execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --path-format=absolute --git-path ${gitFile}
                        WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE gitPath
                        OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
        if(gitPath AND EXISTS "${gitPath}")
          set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${gitPath}")
        endif()
      endforeach()
    endif()
  endif()
endif()
message(STATUS "wexlet build version: ${wexletBuildVersion}")
