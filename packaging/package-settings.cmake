# Read by cpack itself (CPACK_PROJECT_CONFIG_FILE), as it starts each
# package. The archive's time stamps are SOURCE_DATE_EPOCH, which the caller
# may set; otherwise it is the date of the changelog's latest entry, as
# Debian takes it, so that two builds of one commit give the same bytes
# wherever and whenever they run.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
    if(NOT CPACK_CONSOLETOOLS_PARSECHANGELOG)
        message(FATAL_ERROR "dpkg-parsechangelog (from dpkg-dev) is needed to date the package; "
                            "or set SOURCE_DATE_EPOCH")
    endif()
    execute_process(
        COMMAND "${CPACK_CONSOLETOOLS_PARSECHANGELOG}" -STimestamp -l "${CPACK_CONSOLETOOLS_CHANGELOG}"
        OUTPUT_VARIABLE timestamp
        OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    set(ENV{SOURCE_DATE_EPOCH} "${timestamp}")
endif()
