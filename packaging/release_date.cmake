# Every date in a package is the release's: the time of the change log's
# latest entry, as Debian's own builds take SOURCE_DATE_EPOCH from
# debian/changelog. It comes from the tree itself, so a clone, a tarball
# and a machine without git all give the same bytes. Read by
# packaging/package_dates.cmake, which cpack reads before it packs.
file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/changelog callwright_signoff REGEX "^ -- " LIMIT_COUNT 1)
if(NOT callwright_signoff MATCHES
   ", ([0-9]+) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ([0-9][0-9]):([0-9][0-9]):([0-9][0-9]) \\+0000$")
  message(FATAL_ERROR "packaging/changelog: the latest entry's date is not in UTC: ${callwright_signoff}")
endif()
set(callwright_day ${CMAKE_MATCH_1})
set(callwright_year ${CMAKE_MATCH_3})
set(callwright_months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
list(FIND callwright_months ${CMAKE_MATCH_2} callwright_month)
if(callwright_month LESS 0)
  message(FATAL_ERROR "packaging/changelog: no such month: ${CMAKE_MATCH_2}")
endif()
math(EXPR callwright_month "${callwright_month} + 1")
# Days since 1970-01-01 of a civil date, counting years from March so that
# a leap day falls at a year's end.
if(callwright_month LESS_EQUAL 2)
  math(EXPR callwright_year "${callwright_year} - 1")
  math(EXPR callwright_month "${callwright_month} + 9")
else()
  math(EXPR callwright_month "${callwright_month} - 3")
endif()
math(EXPR callwright_era "${callwright_year} / 400")
math(EXPR callwright_year_of_era "${callwright_year} - ${callwright_era} * 400")
math(EXPR callwright_day_of_year "(153 * ${callwright_month} + 2) / 5 + ${callwright_day} - 1")
math(EXPR callwright_day_of_era
     "${callwright_year_of_era} * 365 + ${callwright_year_of_era} / 4 - ${callwright_year_of_era} / 100 + ${callwright_day_of_year}")
math(EXPR CPACK_CALLWRIGHT_RELEASE_TIME
     "(${callwright_era} * 146097 + ${callwright_day_of_era} - 719468) * 86400 + ${CMAKE_MATCH_4} * 3600 + ${CMAKE_MATCH_5} * 60 + ${CMAKE_MATCH_6}")
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/packaging/package_dates.cmake)
