# What a start-up of a test program touches: a --list or a --help pays for
# every page of code it reads, so the code every start-up runs (the entry,
# option parsing, the listing, the help) is kept on few pages. make bench
# shows what this saves: the start-up rows against their variant linked
# without it.
#
# Every object gets a section per function and per datum, so that the
# program's link can drop what nothing uses and order the rest by name,
# which keeps each namespace's code together (primer_start_up_link). The
# start-up code is compiled as one section per file instead: ordered by name
# at the link, those sections then lie side by side (primer_start_up_code).
add_compile_options(-ffunction-sections -fdata-sections)

# The files of `target` named here move into an object library of their
# own, which keeps them in one translation unit where the target has one
# (primer_unity). A listed file that is not there stops the configuration,
# so a rename cannot leave the list stale. Call it after the target's last
# target_link_libraries: what the target links gives the headers and
# settings of its libraries.
function(primer_start_up_code target)
  set(start_up "")
  foreach(file IN LISTS ARGN)
    get_filename_component(path ${file} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    if(NOT EXISTS ${path})
      message(FATAL_ERROR "start-up code ${path} does not exist")
    endif()
    list(APPEND start_up ${path})
  endforeach()
  get_target_property(sources ${target} SOURCES)
  set(rest "")
  foreach(file IN LISTS sources)
    get_filename_component(path ${file} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    if(NOT path IN_LIST start_up)
      list(APPEND rest ${file})
    endif()
  endforeach()
  set_property(TARGET ${target} PROPERTY SOURCES ${rest})

  add_library(${target}_start_up OBJECT ${start_up})
  foreach(kind INCLUDE_DIRECTORIES COMPILE_DEFINITIONS COMPILE_OPTIONS)
    set_property(TARGET ${target}_start_up APPEND PROPERTY ${kind} $<TARGET_PROPERTY:${target},${kind}>)
  endforeach()
  target_compile_options(${target}_start_up PRIVATE -fno-function-sections)
  get_target_property(libraries ${target} LINK_LIBRARIES)
  if(libraries)
    target_link_libraries(${target}_start_up PRIVATE ${libraries})
  endif()
  primer_unity(${target}_start_up)
  target_sources(${target} PRIVATE $<TARGET_OBJECTS:${target}_start_up>)
endfunction()

# The link of a program: unused sections dropped, the rest ordered by name.
# GNU ld's options; the sanitizer and fuzz builds, which link their runtimes
# dynamically, keep the plain link.
function(primer_start_up_link target)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND NOT PRIMER_SANITIZE AND NOT PRIMER_FUZZ)
    target_link_options(${target} PRIVATE -Wl,--gc-sections -Wl,--sort-section=name)
  endif()
endfunction()
