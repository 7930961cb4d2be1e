# halvik_embed(OUTPUT <cpp> SYMBOLS <s>... FILES <f>... [TABLE <name> TABLE_ROOT <dir>])
# Declares a build step that regenerates <cpp> whenever one of the files changes.
function(halvik_embed)
  cmake_parse_arguments(E "" "OUTPUT;TABLE;TABLE_ROOT" "SYMBOLS;FILES" ${ARGN})
  list(JOIN E_SYMBOLS "|" symbols)
  list(JOIN E_FILES "|" files)
  set(table_args "")
  if(E_TABLE)
    set(table_args -DTABLE=${E_TABLE} -DTABLE_ROOT=${E_TABLE_ROOT})
  endif()
  add_custom_command(
    OUTPUT ${E_OUTPUT}
    COMMAND ${CMAKE_COMMAND} -DOUT=${E_OUTPUT} "-DSYMBOLS=${symbols}" "-DFILES=${files}"
            ${table_args} -P ${PROJECT_SOURCE_DIR}/cmake/embed_files.cmake
    DEPENDS ${E_FILES} ${PROJECT_SOURCE_DIR}/cmake/embed_files.cmake
    COMMENT "Embedding ${E_OUTPUT}"
    VERBATIM)
endfunction()
