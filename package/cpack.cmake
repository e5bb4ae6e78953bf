# Read by cpack as it makes each package. The files of the package are
# dated by the change log's latest entry, as Debian's reproducible builds
# date theirs, unless SOURCE_DATE_EPOCH says otherwise: two builds of the
# same tree then make the same package, byte for byte.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  execute_process(
    COMMAND dpkg-parsechangelog -l "${CPACK_TALLY_CHANGELOG}" -S Timestamp
    OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  set(ENV{SOURCE_DATE_EPOCH} "${epoch}")
endif()
