# What `cmake --install` puts under the prefix, and the packages CPack builds from the same
# rules (scripts/package.sh): the two programs, their manual pages, the shell completions and,
# outside macOS, the desktop entry, the MIME type, the icons and the AppStream metainfo. On
# macOS the window is an application bundle whose Info.plist declares the project packages it
# opens, so that one can be dropped on its Dock icon.
include(GNUInstallDirs)

set(BINDLE_DIST ${CMAKE_SOURCE_DIR}/dist)
set(BINDLE_DIST_BUILD ${CMAKE_BINARY_DIR}/dist)
set(BINDLE_MAINTAINER "The Bindle developers <bindle@example.org>"
    CACHE STRING "The Maintainer of the Debian package")
set(BINDLE_ICON_SIZES 16 22 24 32 48 64 128 256 512)
# The window's own icon, which it also carries as a resource, is the desktop's too.
set(BINDLE_ICON ${CMAKE_SOURCE_DIR}/gui/icons/bindle.svg)
# The sizes up to 24 pixels come from a simpler drawing, which stays readable at those sizes.
set(BINDLE_SMALL_ICON ${CMAKE_SOURCE_DIR}/gui/icons/bindle-small.svg)
set(BINDLE_SMALL_ICON_SIZES 16 22 24)

# Files made at build time: compressed manual pages and the Debian changelog (what Debian
# expects of a package, and what man reads everywhere), and the icon's PNG sizes.
set(dist_outputs)
find_program(BINDLE_GZIP gzip)
set(BINDLE_MAN_PAGES ${BINDLE_DIST}/man/bindle-cli.1)
if(TARGET bindle)
  list(APPEND BINDLE_MAN_PAGES ${BINDLE_DIST}/man/bindle.1)
endif()
set(BINDLE_DEB_VERSION ${PROJECT_VERSION})
configure_file(${BINDLE_DIST}/debian/changelog.in ${BINDLE_DIST_BUILD}/changelog @ONLY)
if(BINDLE_GZIP)
  set(installed_man_pages)
  foreach(page ${BINDLE_MAN_PAGES})
    get_filename_component(name ${page} NAME)
    add_custom_command(OUTPUT ${BINDLE_DIST_BUILD}/${name}.gz
                       COMMAND ${BINDLE_GZIP} -9 -n -c ${page} > ${BINDLE_DIST_BUILD}/${name}.gz
                       DEPENDS ${page} VERBATIM)
    list(APPEND installed_man_pages ${BINDLE_DIST_BUILD}/${name}.gz)
  endforeach()
  add_custom_command(OUTPUT ${BINDLE_DIST_BUILD}/changelog.gz
                     COMMAND ${BINDLE_GZIP} -9 -n -c ${BINDLE_DIST_BUILD}/changelog > ${BINDLE_DIST_BUILD}/changelog.gz
                     DEPENDS ${BINDLE_DIST_BUILD}/changelog VERBATIM)
  list(APPEND dist_outputs ${installed_man_pages} ${BINDLE_DIST_BUILD}/changelog.gz)
  set(installed_changelog ${BINDLE_DIST_BUILD}/changelog.gz)
else()
  set(installed_man_pages ${BINDLE_MAN_PAGES})
  set(installed_changelog ${BINDLE_DIST_BUILD}/changelog)
endif()

find_program(BINDLE_RSVG_CONVERT rsvg-convert)
if(NOT APPLE)
  if(BINDLE_RSVG_CONVERT)
    foreach(size ${BINDLE_ICON_SIZES})
      set(png ${BINDLE_DIST_BUILD}/icons/${size}x${size}/bindle.png)
      set(svg ${BINDLE_ICON})
      if(size IN_LIST BINDLE_SMALL_ICON_SIZES)
        set(svg ${BINDLE_SMALL_ICON})
      endif()
      add_custom_command(OUTPUT ${png}
                         COMMAND ${CMAKE_COMMAND} -E make_directory ${BINDLE_DIST_BUILD}/icons/${size}x${size}
                         COMMAND ${BINDLE_RSVG_CONVERT} -w ${size} -h ${size} -o ${png} ${svg}
                         DEPENDS ${svg} VERBATIM)
      list(APPEND dist_outputs ${png})
    endforeach()
  else()
    message(STATUS "rsvg-convert not found: only the scalable icon is installed")
  endif()
endif()
add_custom_target(bindle_dist ALL DEPENDS ${dist_outputs})

# The programs.
install(TARGETS bindle-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET bindle)
  if(APPLE)
    set_target_properties(bindle PROPERTIES
      MACOSX_BUNDLE ON
      OUTPUT_NAME Bindle
      MACOSX_BUNDLE_INFO_PLIST ${BINDLE_DIST}/macos/Info.plist.in
      MACOSX_BUNDLE_BUNDLE_NAME Bindle
      MACOSX_BUNDLE_GUI_IDENTIFIER io.github.bindle.bindle
      MACOSX_BUNDLE_BUNDLE_VERSION ${PROJECT_VERSION}
      MACOSX_BUNDLE_SHORT_VERSION_STRING ${PROJECT_VERSION}
      MACOSX_BUNDLE_INFO_STRING "Bindle ${PROJECT_VERSION} (${BINDLE_COMMIT})"
      MACOSX_BUNDLE_COPYRIGHT "The Bindle developers")
    install(TARGETS bindle BUNDLE DESTINATION . RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  else()
    install(TARGETS bindle RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endif()

# Manual pages and shell completions, under the names each shell looks a command's up by.
install(FILES ${installed_man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${BINDLE_DIST}/completions/bindle-cli.bash
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME bindle-cli)
install(FILES ${BINDLE_DIST}/completions/_bindle-cli DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/site-functions)
install(FILES ${BINDLE_DIST}/completions/bindle-cli.fish DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d)
install(FILES ${BINDLE_DIST}/debian/copyright ${installed_changelog} DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/bindle)

# The desktop: the shell offers Bindle for project files and folders and hands it their paths.
if(TARGET bindle AND NOT APPLE)
  install(FILES ${BINDLE_DIST}/bindle.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${BINDLE_DIST}/bindle-mime.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages RENAME bindle.xml)
  install(FILES ${BINDLE_DIST}/io.github.bindle.bindle.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  install(FILES ${BINDLE_ICON} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
  if(BINDLE_RSVG_CONVERT)
    foreach(size ${BINDLE_ICON_SIZES})
      install(FILES ${BINDLE_DIST_BUILD}/icons/${size}x${size}/bindle.png
              DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
    endforeach()
  endif()
endif()

# Packages: a .deb whose dependencies dpkg-shlibdeps reads from the programs, and a .tar.gz.
set(CPACK_PACKAGE_NAME bindle)
set(CPACK_PACKAGE_VENDOR "The Bindle developers")
set(CPACK_PACKAGE_CONTACT ${BINDLE_MAINTAINER})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "gather an Xcode project and the files it refers to into one folder")
set(CPACK_PACKAGE_DESCRIPTION
    "Bindle reads an Xcode project file and copies every file the project refers\n"
    "to, together with the project package, into one self-contained folder or\n"
    "archive that can be sent on or opened elsewhere. It never overwrites a file\n"
    "and never writes outside the gathered folder.\n"
    "\n"
    "The package holds the window, bindle, and the command-line tool, bindle-cli.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_RESOURCE_FILE_README ${CMAKE_SOURCE_DIR}/README.md)
set(CPACK_STRIP_FILES ON)
if(APPLE)
  set(CPACK_GENERATOR TGZ)
else()
  set(CPACK_GENERATOR DEB TGZ)
endif()
set(CPACK_SOURCE_GENERATOR "")
set(CPACK_PACKAGE_FILE_NAME bindle-${PROJECT_VERSION}-${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
if(TARGET bindle)
  # Qt finds its display platforms (xcb, offscreen) and the SVG reader of the window's icon as
  # plugins, which no library links.
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, libqt6svg6")
endif()
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
include(CPack)
