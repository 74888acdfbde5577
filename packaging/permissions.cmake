# SPDX-FileCopyrightText: 2026 The budilnik authors
# SPDX-License-Identifier: GPL-3.0-or-later

# Run by CPack on its staging tree: the package's modes are Debian's, 0755
# for folders and programs (bin/, and the sound helper in libexec/), 0644
# for the rest, whatever the umask of the build that made them.
set(stage "${CPACK_TEMPORARY_DIRECTORY}")
file(GLOB_RECURSE entries LIST_DIRECTORIES true "${stage}/*")
set(folders)
set(programs)
set(files)
foreach(entry IN LISTS entries)
    if(IS_DIRECTORY "${entry}")
        list(APPEND folders "${entry}")
    elseif(entry MATCHES "/bin/[^/]+$" OR entry MATCHES "/libexec/budilnik/[^/]+$")
        list(APPEND programs "${entry}")
    else()
        list(APPEND files "${entry}")
    endif()
endforeach()
set(rwxr_xr_x OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
foreach(kind folders programs)
    if(${kind})
        file(CHMOD ${${kind}} PERMISSIONS ${rwxr_xr_x})
    endif()
endforeach()
if(files)
    file(CHMOD ${files} PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endif()
if(NOT programs)
    message(FATAL_ERROR "No program under ${stage}")
endif()
