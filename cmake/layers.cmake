# Each layer of src/ is one static library over its own folder, with its sources listed
# and its links to the layers below it. lk_add_layer records the folder, the target and
# the layers it links, and lk_write_layer_map writes them to <build>/layers.txt, which
# tests/unit/test_layering.cpp checks every #include in src/ against.

# Warnings for our own code only, never for Qt's or the generated files'.
add_library(lk_warnings INTERFACE)
target_compile_options(lk_warnings INTERFACE -Wall -Wextra -Wno-missing-field-initializers $<$<BOOL:${LK_WERROR}>:-Werror>)

function(lk_record_layer folder target)
  list(JOIN ARGN " " links)
  set_property(GLOBAL APPEND PROPERTY LK_LAYER_LINES "${folder} ${target} ${links}")
endfunction()

# lk_add_layer(<target> SOURCES <files relative to the current folder>...
#              LAYERS <lk_ targets it may use>... [LIBS <other libraries>...])
function(lk_add_layer target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;LAYERS;LIBS")
  add_library(${target} STATIC ${arg_SOURCES})
  target_link_libraries(${target} PUBLIC ${arg_LAYERS} ${arg_LIBS} PRIVATE lk_warnings)
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR})
  lk_record_layer(${folder} ${target} ${arg_LAYERS})
endfunction()

function(lk_write_layer_map)
  get_property(lines GLOBAL PROPERTY LK_LAYER_LINES)
  list(JOIN lines "\n" content)
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/layers.txt CONTENT "${content}\n")
endfunction()
