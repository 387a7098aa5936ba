target_link_libraries(callwright_file PRIVATE advapi32)  # the access lists
