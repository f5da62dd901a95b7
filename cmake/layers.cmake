# The layers' boundaries. Each library exposes only the headers of its own folder, through a
# folder of links in the build tree, so a file cannot reach a layer its target does not link; and
# each product folder states the folders and headers below it that its files may include, which
# check_layers.cmake enforces where linking alone cannot (a layer sees all of what it links).

# Puts the headers of `folder` (or only those named after HEADERS) on the include path of `target`
# and of every target that links it, under their paths from the source root.
function(ternwick_expose_headers target folder)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "HEADERS")
  set(root ${CMAKE_BINARY_DIR}/exposed/${target})
  file(REMOVE_RECURSE ${root})
  file(MAKE_DIRECTORY ${root}/${folder})
  if(arg_HEADERS)
    list(TRANSFORM arg_HEADERS PREPEND ${CMAKE_SOURCE_DIR}/${folder}/ OUTPUT_VARIABLE headers)
  else()
    file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*.h)
  endif()
  foreach(header IN LISTS headers)
    get_filename_component(name ${header} NAME)
    file(CREATE_LINK ${header} ${root}/${folder}/${name} SYMBOLIC)
  endforeach()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${root})
  else()
    target_include_directories(${target} PUBLIC ${root})
  endif()
endfunction()

# A product layer: `target` built from `folder`, exposing its headers. USES lists what below it
# its files may include: a folder (its headers, not its subfolders') or one header. NO_QT: no Qt
# header either.
function(ternwick_layer target folder)
  cmake_parse_arguments(PARSE_ARGV 2 arg "NO_QT" "" "USES")
  ternwick_expose_headers(${target} ${folder})
  string(REPLACE ";" "," uses "${arg_USES}")
  set_property(GLOBAL APPEND PROPERTY TERNWICK_LAYER_RULES "${folder}:${uses}:${arg_NO_QT}")
endfunction()

# Writes the rules gathered from the folders and checks the sources against them on every build
# (and from ctest, as layers.includes).
function(ternwick_check_layers)
  get_property(rules GLOBAL PROPERTY TERNWICK_LAYER_RULES)
  set(rulesFile ${CMAKE_BINARY_DIR}/layer_rules.txt)
  string(REPLACE ";" "\n" text "${rules}")
  file(WRITE ${rulesFile} "${text}\n")
  set(command ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_SOURCE_DIR} -DRULES=${rulesFile}
      -P ${CMAKE_SOURCE_DIR}/cmake/check_layers.cmake)
  add_custom_target(check_layers ALL COMMAND ${command} COMMENT "Checking the layers' includes" VERBATIM)
  set_property(GLOBAL PROPERTY TERNWICK_CHECK_LAYERS_COMMAND "${command}")
endfunction()
