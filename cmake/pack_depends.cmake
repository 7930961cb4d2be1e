# Writes the Depends value of a packed application's package: dpkg-shlibdeps of BINARY and of
# MODULE (the HTTP client the program opens at its first download), then PROGRAMS (the packages
# of programs the application runs, "a, b").
# Called as: cmake -DSHLIBDEPS=<tool> -DBINARY=<program> -DMODULE=<module> -DPROGRAMS=<list>
#            -DOUT=<file> -DWORK=<dir> -P ...
# dpkg-shlibdeps reads debian/control of the directory it runs in, so it runs in one of its own.
file(MAKE_DIRECTORY ${WORK}/debian)
file(WRITE ${WORK}/debian/control "Source: halvik\n\nPackage: halvik\nArchitecture: any\n")
execute_process(COMMAND ${SHLIBDEPS} -O -e${BINARY} -e${MODULE} WORKING_DIRECTORY ${WORK}
                OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "dpkg-shlibdeps failed on ${BINARY}: ${errors}")
endif()
string(REGEX MATCH "shlibs:Depends=([^\n]*)" found "${output}")
if(NOT found)
  message(FATAL_ERROR "dpkg-shlibdeps named no dependencies for ${BINARY}: ${output}")
endif()
file(WRITE ${OUT}.tmp "${CMAKE_MATCH_1}, ${PROGRAMS}\n")
file(COPY_FILE ${OUT}.tmp ${OUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUT}.tmp)
