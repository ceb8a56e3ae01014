# The cross build takes the JSON library and GoogleTest from the Debian
# packages of the build machine: the first is headers only, the second is
# built here from its sources. Neither may bring the machine's own /usr/include
# onto the compiler's path, where glibc's headers would shadow MinGW's.

set(PRIMER_JSON_HEADERS /usr/include/nlohmann)
if(NOT EXISTS ${PRIMER_JSON_HEADERS}/json.hpp)
  message(FATAL_ERROR "nlohmann/json.hpp not found in /usr/include (scripts/ensure-packages windows)")
endif()
set(primer_json_root ${CMAKE_BINARY_DIR}/windows-deps/include)
file(MAKE_DIRECTORY ${primer_json_root})
file(CREATE_LINK ${PRIMER_JSON_HEADERS} ${primer_json_root}/nlohmann SYMBOLIC)
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED GLOBAL)
set_target_properties(nlohmann_json::nlohmann_json PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${primer_json_root})

# GoogleTest comes in with selftest/ (PRIMER_SELFTEST), from the sources.
set(PRIMER_GTEST_SOURCES /usr/src/googletest CACHE PATH "GoogleTest sources for the cross build")
