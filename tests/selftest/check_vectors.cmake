# Runs tools/selftest_vectors.py --check, which recomputes every vector of
# the power-up tests with Python and OpenSSL and compares the result with
# the compiled src/selftest/kat_vectors.h. Takes the first Python 3 that has
# the 'cryptography' package.
#   cmake -DSOURCE_DIR=<checkout> -P check_vectors.cmake
set(candidates python3 /usr/bin/python3)
set(python "")
foreach(candidate IN LISTS candidates)
  execute_process(COMMAND ${candidate} -c "import cryptography"
                  RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
  if(status EQUAL 0)
    set(python ${candidate})
    break()
  endif()
endforeach()
if(NOT python)
  message(FATAL_ERROR "No Python 3 with the 'cryptography' package (tried: ${candidates}); "
                      "install python3-cryptography (scripts/setup.sh does).")
endif()

execute_process(COMMAND ${python} ${SOURCE_DIR}/tools/selftest_vectors.py --check RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "The compiled self-test vectors differ from the computed ones (interpreter: ${python}); "
                      "see the diff above.")
endif()
