# What `cmake --install` adds beside the binary so desktops list, launch and match the
# application (desktop entry, AppStream metainfo, hicolor icons), and the Debian package CPack
# builds from the same tree. Icons are named by the bundle identifier; the desktop entry and the
# AppStream component by the desktop-file id.

include(GNUInstallDirs)

# The desktop entry and metainfo name the product as the shell settings do, and StartupWMClass
# must equal the class of the window, which the shell derives from the same name.
set(HALVIK_SHELL_SETTINGS ${PROJECT_SOURCE_DIR}/app/shell.json)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${HALVIK_SHELL_SETTINGS})
file(READ ${HALVIK_SHELL_SETTINGS} shell_settings_text)
string(JSON HALVIK_PRODUCT_NAME GET "${shell_settings_text}" package product_name)
string(JSON shell_settings_version GET "${shell_settings_text}" package version)
if(NOT shell_settings_version STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "app/shell.json declares version ${shell_settings_version} but the "
                      "project is ${PROJECT_VERSION}: the package would disagree with the "
                      "application about its own version")
endif()

set(HALVIK_PACKAGING_OUT ${PROJECT_BINARY_DIR}/packaging)
set(HALVIK_DESKTOP_FILE ${HALVIK_PACKAGING_OUT}/${HALVIK_DESKTOP_ID}.desktop)
set(HALVIK_METAINFO_FILE ${HALVIK_PACKAGING_OUT}/${HALVIK_DESKTOP_ID}.metainfo.xml)
configure_file(${CMAKE_CURRENT_LIST_DIR}/app.desktop.in ${HALVIK_DESKTOP_FILE} @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/metainfo.xml.in ${HALVIK_METAINFO_FILE} @ONLY)

# Icons: every size desktops commonly ask for, scaled at build time from the 512 px source.
add_executable(halvik-scale-icon ${CMAKE_CURRENT_LIST_DIR}/scale_icon.cpp)
target_link_libraries(halvik-scale-icon PRIVATE halvik_glib PkgConfig::GDK_PIXBUF)

set(HALVIK_ICON_SOURCE ${PROJECT_SOURCE_DIR}/app/png/icon_512.png)
set(HALVIK_ICON_SIZES 16 22 24 32 48 64 128 256 512)
set(HALVIK_ICON_THEME_OUT ${HALVIK_PACKAGING_OUT}/hicolor)
set(HALVIK_ICON_FILES "")
foreach(size ${HALVIK_ICON_SIZES})
  list(APPEND HALVIK_ICON_FILES
       ${HALVIK_ICON_THEME_OUT}/${size}x${size}/apps/${HALVIK_BUNDLE_IDENTIFIER}.png)
endforeach()
add_custom_command(
  OUTPUT ${HALVIK_ICON_FILES}
  COMMAND halvik-scale-icon ${HALVIK_ICON_SOURCE} ${HALVIK_ICON_THEME_OUT}
          ${HALVIK_BUNDLE_IDENTIFIER} ${HALVIK_ICON_SIZES}
  DEPENDS halvik-scale-icon ${HALVIK_ICON_SOURCE}
  COMMENT "Scaling the application icon to the hicolor sizes"
  VERBATIM)
add_custom_target(halvik-icons ALL DEPENDS ${HALVIK_ICON_FILES})

set(HALVIK_DATADIR ${CMAKE_INSTALL_DATAROOTDIR})
install(FILES ${HALVIK_DESKTOP_FILE} DESTINATION ${HALVIK_DATADIR}/applications)
install(FILES ${HALVIK_METAINFO_FILE} DESTINATION ${HALVIK_DATADIR}/metainfo)
foreach(size ${HALVIK_ICON_SIZES})
  install(FILES ${HALVIK_ICON_THEME_OUT}/${size}x${size}/apps/${HALVIK_BUNDLE_IDENTIFIER}.png
          DESTINATION ${HALVIK_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
install(FILES ${CMAKE_CURRENT_LIST_DIR}/icon.svg
        DESTINATION ${HALVIK_DATADIR}/icons/hicolor/scalable/apps
        RENAME ${HALVIK_BUNDLE_IDENTIFIER}.svg)
# Debian wants the licence as share/doc/<package>/copyright; other installs find it there too.
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR}
        RENAME copyright)

# Debian package. The icon cache and the desktop database are refreshed by the triggers of
# gtk-update-icon-cache and desktop-file-utils, so the package needs no maintainer scripts.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Vorn")
set(CPACK_PACKAGE_CONTACT "Vorn <packages@vorn.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Sketch hand-drawn diagrams on a virtual whiteboard")
# Control-file lines stay short: dpkg shows them unwrapped.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
       "${HALVIK_PRODUCT_NAME} brings the Excalidraw whiteboard to the desktop in a window"
       "of its own, with a global shortcut that shows and hides it, downloads saved into"
       "the Downloads folder and a tray icon.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# The usual build type (RelWithDebInfo) carries debug information; the package ships the
# binary without it.
set(CPACK_STRIP_FILES TRUE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Depends: the programs the application runs, and the libraries the binary links, as
# dpkg-shlibdeps resolves them (CPack adds those to the list given here).
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${HALVIK_PROGRAM_DEPENDS}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Downloads verify TLS against the system's certificate store, which libcurl does not pull in.
# halvik-pack names applications by their registrable domain with libpsl, which carries the Public
# Suffix List of its build; the publicsuffix package keeps that list current.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "ca-certificates, publicsuffix")
include(CPack)
