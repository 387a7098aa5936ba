# Read by cpack before it makes a package: every date in it is the
# release's (SOURCE_DATE_EPOCH, from packaging/release_date.cmake), unless
# the caller gave one, so that a package made by the README's plain cpack
# command is the same bytes as the release's.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  set(ENV{SOURCE_DATE_EPOCH} "${CPACK_CALLWRIGHT_RELEASE_TIME}")
endif()
