# Layers enforced by the build. A target sees a header only when it links the target that owns it: every
# target's own headers are laid out as links under build/layer_include/<target>/<folder>/, and that folder
# is the target's include directory (public for a library, private for a program). An include that reaches
# a layer the target does not link fails to compile; and a target may link only targets of its own layer
# or of the layers below it, and none of a tree of layers kept apart from its own (kv5300_check_layers).

set(KV5300_LAYER_INCLUDE_ROOT ${CMAKE_BINARY_DIR}/layer_include)

# kv5300_headers(TARGET FOLDER [HEADER...]): the headers directly in FOLDER (not in its subfolders, which
# are layers of their own), or only the HEADERs named, become includable as "FOLDER/name.h" by TARGET and,
# for a library, by whatever links it. Called once per folder; a program may take several folders.
function(kv5300_headers target folder)
  set(tree ${KV5300_LAYER_INCLUDE_ROOT}/${target})
  if(ARGN)
    list(TRANSFORM ARGN PREPEND ${CMAKE_SOURCE_DIR}/${folder}/ OUTPUT_VARIABLE headers)
  else()
    file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*.h)
  endif()
  # Links of headers that were moved or deleted since the last configure must not linger.
  file(GLOB stale ${tree}/${folder}/*.h)
  if(stale)
    file(REMOVE ${stale})
  endif()
  file(MAKE_DIRECTORY ${tree}/${folder})
  foreach(header ${headers})
    if(NOT EXISTS ${header})
      message(FATAL_ERROR "${target}: no header ${header}")
    endif()
    get_filename_component(name ${header} NAME)
    file(CREATE_LINK ${header} ${tree}/${folder}/${name} SYMBOLIC)
  endforeach()

  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    target_include_directories(${target} PRIVATE ${tree})
  elseif(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${tree})
  else()
    target_include_directories(${target} PUBLIC ${tree})
  endif()
endfunction()

# kv5300_add_layers(FOLDER...): adds the layer folders, lowest first; each must have a CMakeLists.txt.
function(kv5300_add_layers)
  foreach(folder ${ARGN})
    if(NOT EXISTS ${CMAKE_SOURCE_DIR}/${folder}/CMakeLists.txt)
      message(FATAL_ERROR "Layer folder ${folder} has no CMakeLists.txt")
    endif()
    add_subdirectory(${CMAKE_SOURCE_DIR}/${folder} ${CMAKE_BINARY_DIR}/${folder})
  endforeach()
  set_property(GLOBAL PROPERTY KV5300_LAYER_FOLDERS ${ARGN})
endfunction()

# kv5300_check_layers([APART TREE...]): refuses a target that links a target of a higher layer: the
# include folders alone would let a layer reach up by linking upward. A target's layer is the folder that
# defines it. The TREEs are layer folders kept apart: a target in one of them (the folder or a folder
# below it) links no target in another, whatever their order in the list.
function(kv5300_check_layers)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "" "APART")
  get_property(folders GLOBAL PROPERTY KV5300_LAYER_FOLDERS)
  foreach(tree ${arg_APART})
    set(found FALSE)
    foreach(folder ${folders})
      if(folder STREQUAL tree OR folder MATCHES "^${tree}/")
        set(found TRUE)
      endif()
    endforeach()
    if(NOT found)
      message(FATAL_ERROR "kv5300_check_layers: APART names ${tree}, which holds no layer folder")
    endif()
  endforeach()

  set(targets "")
  set(rank 0)
  foreach(folder ${folders})
    math(EXPR rank "${rank} + 1")
    set(tree "")
    foreach(apart ${arg_APART})
      if(folder STREQUAL apart OR folder MATCHES "^${apart}/")
        set(tree ${apart})
      endif()
    endforeach()
    get_property(defined DIRECTORY ${CMAKE_SOURCE_DIR}/${folder} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target ${defined})
      set(rank_${target} ${rank})
      set(folder_${target} ${folder})
      set(tree_${target} "${tree}")
    endforeach()
    list(APPEND targets ${defined})
  endforeach()

  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "UTILITY")
      continue()
    endif()
    get_target_property(links ${target} LINK_LIBRARIES)
    get_target_property(interfaceLinks ${target} INTERFACE_LINK_LIBRARIES)
    foreach(linked IN LISTS links interfaceLinks)
      # A static library's private links appear in its interface as $<LINK_ONLY:name>.
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" linked "${linked}")
      if(NOT DEFINED rank_${linked})
        continue()
      endif()
      if(tree_${target} AND tree_${linked} AND NOT tree_${target} STREQUAL tree_${linked})
        message(FATAL_ERROR "${target} (layer ${folder_${target}}) links ${linked} of the layer "
          "${folder_${linked}}: ${tree_${target}}/ and ${tree_${linked}}/ are kept apart")
      endif()
      if(rank_${linked} GREATER rank_${target})
        message(FATAL_ERROR "${target} (layer ${folder_${target}}) links ${linked}, "
          "which belongs to the layer ${folder_${linked}} above it")
      endif()
    endforeach()
  endforeach()
endfunction()
