# halvik-pack: makes another application from a copy of the `halvik` program beside it, with the
# new application's documents in a trailer (src/util/files/packed_app.h). It is built and installed
# next to `halvik`, which it finds by its own location.

# The packer's plain C++: options, names, documents, desktop texts, icon links and sizes, what a
# site says of itself, the user's folders and the record of an installation for one user.
# libpsl names a host by its registrable domain (Debian's carries the Public Suffix List it was
# built with, and reads the newer one of the publicsuffix package when that is installed).
pkg_check_modules(PSL REQUIRED IMPORTED_TARGET libpsl)
add_library(halvik_pack_policy STATIC src/pack/pack_options.cpp src/pack/packed_texts.cpp
                                      src/pack/icon_links.cpp src/pack/icon_size.cpp
                                      src/pack/html_text.cpp src/pack/site_names.cpp
                                      src/pack/domain_name.cpp src/pack/desktop_categories.cpp
                                      src/pack/user_folders.cpp src/pack/install_record.cpp)
target_link_libraries(halvik_pack_policy PUBLIC halvik_policy PkgConfig::PSL)
target_compile_definitions(halvik_pack_policy PUBLIC HALVIK_VERSION="${PROJECT_VERSION}")

# A packed application's package needs what Halvik's program needs: the libraries, which
# dpkg-shlibdeps resolves here, once, so packing needs no development tools, and the programs
# Halvik runs.
find_program(HALVIK_DPKG_SHLIBDEPS dpkg-shlibdeps REQUIRED)
set(HALVIK_PACK_DEPENDS ${PROJECT_BINARY_DIR}/generated/pack_depends.txt)
add_custom_command(
  OUTPUT ${HALVIK_PACK_DEPENDS}
  COMMAND ${CMAKE_COMMAND} -DSHLIBDEPS=${HALVIK_DPKG_SHLIBDEPS} -DBINARY=$<TARGET_FILE:halvik>
          "-DPROGRAMS=${HALVIK_PROGRAM_DEPENDS}"
          -DMODULE=$<TARGET_FILE:halvik_fetch_module> -DOUT=${HALVIK_PACK_DEPENDS} -DWORK=${PROJECT_BINARY_DIR}/pack-depends
          -P ${PROJECT_SOURCE_DIR}/cmake/pack_depends.cmake
  DEPENDS halvik halvik_fetch_module ${PROJECT_SOURCE_DIR}/cmake/pack_depends.cmake
  COMMENT "Resolving the packages a packed application depends on"
  VERBATIM)
halvik_embed(OUTPUT ${PROJECT_BINARY_DIR}/generated/pack_depends.cpp SYMBOLS pack_depends
             FILES ${HALVIK_PACK_DEPENDS})

execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE HALVIK_DEB_ARCHITECTURE
                OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)

pkg_check_modules(PACK_IMAGE REQUIRED IMPORTED_TARGET gdk-pixbuf-2.0 cairo)
add_executable(halvik-pack src/pack/main.cpp src/pack/site_fetch.cpp src/pack/icon_fetch.cpp
                           src/pack/icon_image.cpp src/app/invoke/curl_address.cpp
                           src/pack/package_writer.cpp src/pack/run_program.cpp
                           src/pack/user_install.cpp
                           ${PROJECT_BINARY_DIR}/generated/pack_depends.cpp)
target_link_libraries(halvik-pack PRIVATE halvik_pack_policy halvik_glib PkgConfig::CURL
                      PkgConfig::PACK_IMAGE)
target_compile_definitions(halvik-pack PRIVATE
  HALVIK_DEB_ARCHITECTURE="${HALVIK_DEB_ARCHITECTURE}")
# It copies the program it sits beside, so building it builds that too.
add_dependencies(halvik-pack halvik halvik_fetch_module)
install(TARGETS halvik-pack RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
