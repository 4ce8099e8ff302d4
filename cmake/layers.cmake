# The engine's layers as libraries. Included from the top-level CMakeLists.txt.
#
# kv_layer(<target> FOLDERS <folder>... [EXCLUDE <regex>...] [LINKS <library>...])
#   A library (of type KV_LAYER_TYPE) of every .cpp below the folders, linking the libraries given
#   (the layers below it), compiled in batches of sources when KV_UNITY_BUILD is on. Without any source yet it is an
#   interface library, so later layers can already name it.
#
# kv_link_layers(<target> <source> [<library>...])
#   Links a program with the given libraries and with the library of every layer whose headers its
#   source includes ("render/..." -> kv_render), so each program links no more than it uses.

function(kv_layer name)
  cmake_parse_arguments(LAYER "" "" "FOLDERS;EXCLUDE;LINKS" ${ARGN})
  set(globs)
  foreach(folder ${LAYER_FOLDERS})
    list(APPEND globs ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp)
  endforeach()
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${globs})
  foreach(pattern ${LAYER_EXCLUDE})
    list(FILTER sources EXCLUDE REGEX ${pattern})
  endforeach()
  if(sources)
    add_library(${name} ${KV_LAYER_TYPE} ${sources})
    target_compile_options(${name} PRIVATE ${KV_WARNINGS})
    if(KV_UNITY_BUILD)
      set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 24)
    endif()
    target_link_libraries(${name} PUBLIC ${LAYER_LINKS})
  else()
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE ${LAYER_LINKS})
  endif()
endfunction()

# The library of each folder a program may include from; the more specific folder first.
set(KV_INCLUDE_LIBRARIES
  "ui/lua" kv_script
  "core" kv_core
  "render" kv_render
  "model3d/schema" kv_schema
  "model3d" kv_model3d
  "media" kv_media
  "ui" kv_ui
  "game" kv_game
  "shell" kv_shell
  "app" kv_app
  "tools/support/game" kv_tool_game
  "tools" kv_tool_support)

function(kv_link_layers target source)
  set(libraries ${ARGN})
  file(STRINGS ${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[a-z0-9_]+/")
  foreach(line ${includes})
    string(REGEX REPLACE "^[^\"]*\"([^\"]*)\".*$" "\\1" path "${line}")
    set(pairs ${KV_INCLUDE_LIBRARIES})
    while(pairs)
      list(POP_FRONT pairs folder library)
      if(path MATCHES "^${folder}/")
        list(APPEND libraries ${library})
        break()
      endif()
    endwhile()
  endforeach()
  list(REMOVE_DUPLICATES libraries)
  target_link_libraries(${target} PRIVATE ${libraries})
endfunction()
