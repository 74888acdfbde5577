# SPDX-FileCopyrightText: 2026 The budilnik authors
# SPDX-License-Identifier: GPL-3.0-or-later

# Run by CPack on the finished .deb: the ar archive takes each member's mode
# (debian-binary, control.tar, data.tar) from the file cpack wrote, and so
# from the umask. Each becomes 0644 as dpkg-deb writes them, in place: the
# mode is a fixed-width field of the member's 60-byte header.
foreach(deb IN LISTS CPACK_PACKAGE_FILES)
    file(SIZE "${deb}" size)
    file(READ "${deb}" magic LIMIT 8)
    if(NOT magic STREQUAL "!<arch>\n")
        message(FATAL_ERROR "${deb} is not an ar archive")
    endif()
    set(offset 8)
    while(offset LESS size)
        file(READ "${deb}" header OFFSET ${offset} LIMIT 60)
        string(SUBSTRING "${header}" 48 10 length)
        string(STRIP "${length}" length)
        math(EXPR mode_at "${offset} + 40")
        execute_process(
            COMMAND sh -c "printf '100644  ' | dd of=\"$1\" bs=1 seek=\"$2\" conv=notrunc status=none"
                    sh "${deb}" ${mode_at}
            COMMAND_ERROR_IS_FATAL ANY)
        # Members start on even offsets.
        math(EXPR offset "${offset} + 60 + ${length} + ${length} % 2")
    endwhile()
endforeach()
