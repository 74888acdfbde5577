# SPDX-FileCopyrightText: 2026 The budilnik authors
# SPDX-License-Identifier: GPL-3.0-or-later

# The Debian package: cpack -G DEB on a build tree (make package uses the
# package preset: a Release build for /usr, stripped).

# What only the package carries, kept out of a plain cmake --install.
set(debian_doc ${CMAKE_CURRENT_BINARY_DIR}/packaging)
add_custom_command(OUTPUT ${debian_doc}/changelog.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${debian_doc}
    # -n: no name or time stamp in the header, so the bytes do not depend on
    # when or where the package was built.
    COMMAND sh -c "gzip -n -9 -c \"$1\" > \"$2\"" gzip
            ${CMAKE_CURRENT_SOURCE_DIR}/packaging/changelog ${debian_doc}/changelog.gz
    DEPENDS packaging/changelog
    VERBATIM)
add_custom_target(budilnik_debian_changelog ALL DEPENDS ${debian_doc}/changelog.gz)
install(FILES ${debian_doc}/changelog.gz packaging/copyright
    DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT debian EXCLUDE_FROM_ALL)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME budilnik)
set(CPACK_PACKAGE_VENDOR "The budilnik authors")
set(CPACK_PACKAGE_CONTACT "budilnik maintainers <maintainers@users.noreply.c-seed-29584916.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "alarm clock that shows a message and rings once")
set(CPACK_PACKAGE_DESCRIPTION [=[
Budilnik is a small desktop alarm clock with a Russian interface. Its
window shows the time with a blinking colon and a calendar of today's
date. Choose an alarm hour and minute, type a reminder and press OK: the
clock hides until that minute, then a small window shows the reminder and
a chime plays once.

Nothing is stored between runs; closing the clock ends the program.]=])
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# The program, its data, and the Debian documentation.
set(CPACK_INSTALL_CMAKE_PROJECTS
    "${CMAKE_BINARY_DIR};${PROJECT_NAME};Unspecified;/"
    "${CMAKE_BINARY_DIR};${PROJECT_NAME};debian;/")
set(CPACK_STRIP_FILES ON)
set(CPACK_BUDILNIK_MANDIR ${CMAKE_INSTALL_MANDIR})
# The folders cpack and cmake --install make follow the umask, so the modes
# are set on the staged tree, after the pages are compressed.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_SOURCE_DIR}/packaging/compress-manpages.cmake
                            ${CMAKE_CURRENT_SOURCE_DIR}/packaging/permissions.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_SOURCE_DIR}/packaging/archive-modes.cmake)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# What the binary links, found by dpkg-shlibdeps...
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# ...and what it only loads while running: libcanberra, in the sound helper
# at each sound, Qt's platform plugins, the font the forms are drawn in, and the desktop
# theme's alarm sound that stands in for a missing chime.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libcanberra0, qt6-qpa-plugins, fonts-liberation2, sound-theme-freedesktop")
# Sound through PulseAudio or PipeWire, and Qt's Wayland plugin for a
# session without X (the program asks Qt for xcb, then wayland).
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libcanberra-pulse, qt6-wayland")

include(CPack)
