# tessel_batch_sources(<target> [MIN_BATCHES <n>] [FILES_PER_BATCH <n>] SOURCES <files>... [ALONE <files>...])
#
# Compiles a target's files in batches of about FILES_PER_BATCH (default
# eight; a unity build): most of a file's compile time goes to what every file
# repeats (the standard library's, GoogleTest's and the engine's inline code),
# so a batch costs little more than one file. A file's batch is its name's hash modulo the number of batches, a
# power of two: a new file joins one batch and leaves the others as they were,
# and when the number doubles each batch splits in two, so files that were
# apart never come together. Files of a batch share one translation unit: a
# clash of names in their unnamed namespaces is a compile error, mended by
# renaming or by naming the file in ALONE (compiled alone).
# A target with fewer than MIN_BATCHES batches (default 1) compiles file by file.
function(tessel_batch_sources target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "MIN_BATCHES;FILES_PER_BATCH" "SOURCES;ALONE")
  if(NOT arg_MIN_BATCHES)
    set(arg_MIN_BATCHES 1)
  endif()
  if(NOT arg_FILES_PER_BATCH)
    set(arg_FILES_PER_BATCH 8)
  endif()
  set(files ${arg_SOURCES})
  list(LENGTH files count)
  list(REMOVE_ITEM files ${arg_ALONE})
  math(EXPR wanted "(${count} + ${arg_FILES_PER_BATCH} - 1) / ${arg_FILES_PER_BATCH}")
  set(batches 1)
  while(batches LESS wanted)
    math(EXPR batches "${batches} * 2")
  endwhile()
  list(LENGTH files batched)
  if(batches LESS arg_MIN_BATCHES OR batched LESS 2)
    return()
  endif()
  foreach(f IN LISTS files)
    file(RELATIVE_PATH name ${CMAKE_CURRENT_SOURCE_DIR} ${f})
    string(MD5 hash "${name}")
    string(SUBSTRING "${hash}" 0 6 hash)
    math(EXPR group "0x${hash} % ${batches}")
    set_source_files_properties(${f} TARGET_DIRECTORY ${target} PROPERTIES UNITY_GROUP batch${group})
  endforeach()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
endfunction()
