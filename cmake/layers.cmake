# The layers of the tree: platform, kit, door (and the programs beside the
# door). Every source includes headers by their path from the top of the
# tree ("kit/session/startup.h"), so a layer's include root is a folder of
# the build that holds a link to that layer's folder and nothing else. A
# target sees the roots of the layers it links, and so only what lies
# below it: the kit cannot include a door header, nor the platform a kit
# header.

# olm_layer_root(TARGET FOLDER...): TARGET's sources and those that link
# it include headers of each FOLDER (relative to the top of the tree).
function(olm_layer_root target)
  foreach(folder ${ARGN})
    set(root ${CMAKE_BINARY_DIR}/layers/${folder})
    if(NOT EXISTS ${root}/${folder})
      file(MAKE_DIRECTORY ${root})
      file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
    endif()
    target_include_directories(${target} PUBLIC $<BUILD_INTERFACE:${root}>)
  endforeach()
endfunction()

# olm_header_closure(OUT HEADER...): HEADER and every header of ours they
# include, directly or not (paths from the top of the tree).
function(olm_header_closure out)
  set(todo ${ARGN})
  set(seen)
  while(todo)
    list(POP_FRONT todo header)
    if(header IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${header})
    file(STRINGS ${CMAKE_SOURCE_DIR}/${header} lines REGEX "^#include \"")
    foreach(line ${lines})
      string(REGEX REPLACE "^#include \"([^\"]+)\".*" "\\1" inc "${line}")
      list(APPEND todo ${inc})
    endforeach()
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

# olm_check_listed(TARGET): every .cpp in the folder of TARGET's
# CMakeLists.txt (and below) is one of TARGET's sources, so that a new
# file left out of the list is named here instead of failing at link time.
function(olm_check_listed target)
  get_target_property(listed ${target} SOURCES)
  list(TRANSFORM listed PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
  file(GLOB_RECURSE present RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(file ${present})
    if(NOT ${CMAKE_CURRENT_SOURCE_DIR}/${file} IN_LIST listed)
      message(FATAL_ERROR "${CMAKE_CURRENT_SOURCE_DIR}/${file} is in no list: add it to the sources of ${target} in ${CMAKE_CURRENT_LIST_FILE}")
    endif()
  endforeach()
endfunction()
