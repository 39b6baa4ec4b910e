# The engine's layers as static libraries (see docs/architecture.md).
#
# Every header is included by its path under sources/, so one include root
# would let any file reach any header. Instead each layer below the top one
# gets its own include tree in the build folder, holding symbolic links to
# its own headers under their usual paths, and a layer's include path holds
# only its own tree and those of the layers below it: including a header of
# a higher layer fails to compile. The top layer, velquor_engine, and
# everything linking it (bindings, tests, tools) include from sources/ and
# see every header.
#
# A header belongs to the layer whose target lists it, or lists the .cpp of
# the same name, in target_sources. Headers no lower layer claims belong to
# the top layer. So "No such file or directory" for a header that exists
# means an include from a lower layer into a higher one, or a header its
# layer does not list yet.

set(VELQUOR_LAYER_TREES ${CMAKE_BINARY_DIR}/layers)

# The layers compile as unity batches: most of a file's compile time goes to
# the headers it shares with its neighbours, so eight files to a unit build
# in about half the time. Each batch also generates and instruments its own
# copy of every inline function and template it uses, and in the sanitised
# build that code generation is two thirds of a compile: three batches of
# eight joined into one took a quarter less CPU time and a fifth less code,
# at about a gigabyte for the compile, like a test batch. So 24 files to a
# batch, as in the tests. File-local names must therefore be unique within
# a layer, as they already are within a test binary.
function(velquor_unity_batches target)
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 24)
endfunction()

# velquor_add_layer(<target> [ABOVE <lower layer>]): a static layer that may
# include its own headers and those of <lower layer> and below.
function(velquor_add_layer target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "ABOVE" "")
  add_library(${target} STATIC)
  velquor_unity_batches(${target})
  target_include_directories(${target} PUBLIC ${VELQUOR_LAYER_TREES}/${target})
  if(arg_ABOVE)
    target_link_libraries(${target} PUBLIC ${arg_ABOVE})
  endif()
  set_property(GLOBAL APPEND PROPERTY VELQUOR_LAYERS ${target})
endfunction()

# The headers a layer's target claims, as absolute paths.
function(velquor_layer_headers target out)
  get_target_property(sources ${target} SOURCES)
  get_target_property(base ${target} SOURCE_DIR)
  set(headers)
  foreach(source IN LISTS sources)
    get_filename_component(source ${source} ABSOLUTE BASE_DIR ${base})
    string(REGEX REPLACE "\\.cpp$" ".h" header ${source})
    if(header MATCHES "\\.h$" AND EXISTS ${header})
      list(APPEND headers ${header})
    endif()
  endforeach()
  set(${out} ${headers} PARENT_SCOPE)
endfunction()

# Rebuilds every layer's include tree from what the targets list; call once
# after all folders have added their sources. A header claimed by two layers
# stops the configuration.
function(velquor_populate_layer_trees sources_root)
  file(REMOVE_RECURSE ${VELQUOR_LAYER_TREES})
  get_property(layers GLOBAL PROPERTY VELQUOR_LAYERS)
  set(claimed)
  foreach(layer IN LISTS layers)
    velquor_layer_headers(${layer} headers)
    foreach(header IN LISTS headers)
      file(RELATIVE_PATH path ${sources_root} ${header})
      if(path IN_LIST claimed)
        message(FATAL_ERROR "${path} is listed by two layers; ${layer} is one of them")
      endif()
      list(APPEND claimed ${path})
      get_filename_component(folder ${VELQUOR_LAYER_TREES}/${layer}/${path} DIRECTORY)
      file(MAKE_DIRECTORY ${folder})
      file(CREATE_LINK ${header} ${VELQUOR_LAYER_TREES}/${layer}/${path} SYMBOLIC)
    endforeach()
  endforeach()
endfunction()

# velquor_check_folders(<sources root>): every folder under sources/ feeds
# one layer. A folder's files are the sources its CMakeLists lists and every
# header in it (a header no lower layer lists belongs to velquor_engine);
# a folder whose files reach two layers stops the configuration. Call once,
# after every target_sources of sources/.
function(velquor_check_folders sources_root)
  get_property(layers GLOBAL PROPERTY VELQUOR_LAYERS)
  set(claimed)
  foreach(layer IN LISTS layers ITEMS velquor_engine)
    get_target_property(sources ${layer} SOURCES)
    get_target_property(base ${layer} SOURCE_DIR)
    foreach(source IN LISTS sources)
      get_filename_component(source ${source} ABSOLUTE BASE_DIR ${base})
      file(RELATIVE_PATH path ${sources_root} ${source})
      if(path MATCHES "^\\.\\./" OR path MATCHES "^generated/")
        continue()
      endif()
      list(APPEND claimed ${path})
      string(REGEX REPLACE "\\.cpp$" ".h" header ${path})
      list(APPEND claimed ${header})
      get_filename_component(folder "${path}" DIRECTORY)
      string(MAKE_C_IDENTIFIER "folder_${folder}" key)
      get_property(owner GLOBAL PROPERTY VELQUOR_${key})
      if(owner AND NOT owner STREQUAL layer)
        message(FATAL_ERROR "sources/${folder}/ feeds ${owner} and ${layer} (${path}): "
                            "give the files of one layer a subfolder of their own")
      endif()
      set_property(GLOBAL PROPERTY VELQUOR_${key} ${layer})
    endforeach()
  endforeach()
  file(GLOB_RECURSE headers RELATIVE ${sources_root} ${sources_root}/*.h)
  foreach(header IN LISTS headers)
    if(header IN_LIST claimed)
      continue()
    endif()
    get_filename_component(folder "${header}" DIRECTORY)
    string(MAKE_C_IDENTIFIER "folder_${folder}" key)
    get_property(owner GLOBAL PROPERTY VELQUOR_${key})
    if(owner AND NOT owner STREQUAL velquor_engine)
      message(FATAL_ERROR "sources/${header} is listed by no layer, so it is velquor_engine's, "
                          "but its folder feeds ${owner}: list it or move it")
    endif()
  endforeach()
endfunction()

# Links every layer into a shared library, each archive whole, so that what
# registers itself while the library loads is there even when no other code
# names it.
function(velquor_link_engine_whole target)
  target_link_libraries(${target} PRIVATE velquor_engine)
  get_property(layers GLOBAL PROPERTY VELQUOR_LAYERS)
  list(JOIN layers "," archives)
  set_property(TARGET ${target} PROPERTY LINK_LIBRARY_OVERRIDE "WHOLE_ARCHIVE,velquor_engine,${archives}")
endfunction()
