# The layers' rule, checked when the build is configured: a front end's
# target (cli/, ui/, web/) compiles only its own folder's sources; what two
# of them need lives in job/, engine/ or base/ and comes by linking.
# tests/check_layers.sh checks the same of the #include lines.
function(emblemix_check_front_end target folder)
  if(NOT TARGET ${target})
    return()
  endif()
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  foreach(source IN LISTS sources)
    if(source MATCHES "^\\$<") # a generator expression: an object library's objects
      continue()
    endif()
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${source_dir} NORMALIZE OUTPUT_VARIABLE path)
    cmake_path(IS_PREFIX folder ${path} NORMALIZE inside)
    if(NOT inside)
      message(FATAL_ERROR "${target} compiles ${path}, which is not in ${folder}: "
                          "move what two front ends need to job/")
    endif()
  endforeach()
endfunction()

function(emblemix_check_layers)
  emblemix_check_front_end(emblemix_cli_main ${PROJECT_SOURCE_DIR}/cli)
  emblemix_check_front_end(emblemix-cli ${PROJECT_SOURCE_DIR}/cli)
  emblemix_check_front_end(Emblemix ${PROJECT_SOURCE_DIR}/ui)
  emblemix_check_front_end(emblemix_engine_web ${PROJECT_SOURCE_DIR}/web)
endfunction()
