# The warnings of the targets of this tree, set on each target rather than
# for every directory, so that what is built here from elsewhere (GoogleTest
# from its sources) keeps its own.

# CI turns every warning into an error (.ci/run); a developer's compiler of
# another version may warn where ours does not, and still builds.
option(PRIMER_WERROR "Treat compiler warnings as errors" OFF)

# Put before the target's own options, so that a warning a target turns off
# (-Wno-...) stays off with every compiler: clang takes the last word.
function(primer_warnings target)
  set(warnings -Wall -Wextra)
  if(PRIMER_WERROR)
    list(APPEND warnings -Werror)
  endif()
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    # g++ 12 at -O3 (the Release build of make bench) reports overlapping
    # copies and out-of-bounds writes inside std::string's operator+ that
    # cannot happen, false positives of that version; every other build keeps
    # the warnings.
    list(APPEND warnings
      $<$<AND:$<CONFIG:Release>,$<COMPILE_LANGUAGE:CXX>>:-Wno-restrict>
      $<$<AND:$<CONFIG:Release>,$<COMPILE_LANGUAGE:CXX>>:-Wno-stringop-overflow>
      $<$<AND:$<CONFIG:Release>,$<COMPILE_LANGUAGE:CXX>>:-Wno-array-bounds>)
  endif()
  if(PRIMER_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # The instrumentation makes g++ 12 see uninitialised members inside
    # <regex> and <functional> where the plain build sees none; the plain
    # build keeps the warning for our own code.
    list(APPEND warnings -Wno-maybe-uninitialized)
  endif()
  target_compile_options(${target} BEFORE PRIVATE ${warnings})
endfunction()

# primer_warnings for every target that `dir` and the folders below it
# define, those of this tree only: called once, after the last
# add_subdirectory, so that no target of ours goes without.
function(primer_warnings_under dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(INTERFACE_LIBRARY|UTILITY)$")
      primer_warnings(${target})
    endif()
  endforeach()
  get_property(folders DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(folder IN LISTS folders)
    cmake_path(IS_PREFIX PROJECT_SOURCE_DIR ${folder} NORMALIZE ours)
    if(ours)
      primer_warnings_under(${folder})
    endif()
  endforeach()
endfunction()
