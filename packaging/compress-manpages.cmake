# SPDX-FileCopyrightText: 2026 The budilnik authors
# SPDX-License-Identifier: GPL-3.0-or-later

# Run by CPack on its staging tree: Debian ships manual pages compressed,
# with gzip -9n (no name or time stamp, so the bytes stay the same). A plain
# cmake --install leaves them as they are; man reads both.
file(GLOB_RECURSE pages
    "${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}/${CPACK_BUDILNIK_MANDIR}/*")
foreach(page IN LISTS pages)
    if(NOT page MATCHES "\\.gz$")
        execute_process(COMMAND gzip -n -9 "${page}" COMMAND_ERROR_IS_FATAL ANY)
    endif()
endforeach()
if(NOT pages)
    message(WARNING "No manual pages under ${CPACK_TEMPORARY_DIRECTORY}")
endif()
