# The integrity value. Every image that holds the library's code (the shared
# library or DLL, and each executable that links tessarine_obj) checks an
# HMAC over its own code and read-only data at start-up; after each link,
# tools/integrity_mac.py computes it from the file and writes it into the
# slot the library reserves there. Call tessarine_integrity_stamp(<target>)
# for each such target, before anything else runs it after the link (such
# as gtest_discover_tests).
find_package(Python3 REQUIRED COMPONENTS Interpreter)

# Fuzz builds leave the check out: their targets are not stamped (libFuzzer's
# coverage instrumentation and the clang link were never checked against the
# covered ranges), and they fuzz parsers, not the start-up.
if(TESSARINE_FUZZ)
  target_compile_definitions(tessarine_obj PUBLIC TESSARINE_NO_INTEGRITY_CHECK)
endif()

function(tessarine_integrity_stamp target)
  if(TESSARINE_FUZZ)
    return()
  endif()
  if(NOT WIN32)
    # Code alone in its segment: the loader's tables, which installing may
    # rewrite, stay in the read-only segment before it, which is not covered.
    target_link_options(${target} PRIVATE -Wl,-z,separate-code -Wl,-z,relro -Wl,-z,now)
  endif()
  # A changed build step stamps every image again.
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${PROJECT_SOURCE_DIR}/tools/integrity_mac.py)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tools/integrity_mac.py $<TARGET_FILE:${target}>
    COMMENT "Writing the integrity value into ${target}"
    VERBATIM)
endfunction()
