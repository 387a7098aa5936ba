# Read by cpack before it makes a package: every date in it is the commit's
# (SOURCE_DATE_EPOCH), unless the caller gave one, so that a package made
# by the README's plain cpack command is the same bytes as the release's.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH} AND NOT "${CPACK_CALLWRIGHT_COMMIT_TIME}" STREQUAL "")
  set(ENV{SOURCE_DATE_EPOCH} "${CPACK_CALLWRIGHT_COMMIT_TIME}")
endif()
