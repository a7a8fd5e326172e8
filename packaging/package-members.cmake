# Run by cpack on each finished package (CPACK_POST_BUILD_SCRIPTS). cpack
# writes the modes that debian-binary, control.tar.gz and data.tar.gz had on
# disk, under the builder's umask, into the headers of the .deb's ar archive;
# they become 100644, as dpkg-deb writes them, so that the package's bytes do
# not depend on the umask. An ar header is 60 bytes of text: the mode is 8
# bytes at 40, the member's size 10 bytes at 48; members are padded to even
# lengths.
set(mode_field "${CPACK_TEMPORARY_DIRECTORY}/ar-member-mode")
file(WRITE "${mode_field}" "100644  ")
foreach(package IN LISTS CPACK_PACKAGE_FILES)
    if(NOT package MATCHES "\\.deb$")
        continue()
    endif()
    file(SIZE "${package}" end)
    file(READ "${package}" magic LIMIT 8)
    if(NOT magic STREQUAL "!<arch>\n")
        message(FATAL_ERROR "${package} is not an ar archive")
    endif()
    set(header 8)
    while(header LESS end)
        file(READ "${package}" fields OFFSET ${header} LIMIT 60)
        string(SUBSTRING "${fields}" 40 8 mode)
        string(SUBSTRING "${fields}" 48 10 size)
        string(STRIP "${size}" size)
        if(NOT size MATCHES "^[0-9]+$")
            message(FATAL_ERROR "${package}: no ar member header at ${header}")
        endif()
        if(NOT mode STREQUAL "100644  ")
            math(EXPR at "${header} + 40")
            execute_process(COMMAND dd "of=${package}" bs=1 seek=${at} conv=notrunc status=none
                            INPUT_FILE "${mode_field}" COMMAND_ERROR_IS_FATAL ANY)
        endif()
        math(EXPR header "${header} + 60 + ${size} + ${size} % 2")
    endwhile()
endforeach()
file(REMOVE "${mode_field}")
