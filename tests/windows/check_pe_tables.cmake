# Checks the export and import tables of tessarine.dll:
# - it exports exactly the cryptoImpl_ functions the public header declares,
#   by name and unmangled;
# - it imports only system DLLs (no MinGW runtime DLL), among them the CNG
#   and CryptoAPI calls of the random source and the kernel calls of the
#   locks and the drawing loop.
#   cmake -DLIBRARY=<dll> -DHEADER=<tessarine.h> -DOBJDUMP=<objdump> -P check_pe_tables.cmake
cmake_policy(SET CMP0057 NEW)  # if(IN_LIST)
execute_process(COMMAND ${OBJDUMP} -p ${LIBRARY} OUTPUT_VARIABLE tables RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -p failed on ${LIBRARY}")
endif()

file(READ ${HEADER} header)
string(REGEX MATCHALL "TESSARINE_API[^;(]*[ *](cryptoImpl_[A-Za-z0-9_]+)\\(" declared "${header}")
set(expected "")
foreach(declaration IN LISTS declared)
  string(REGEX REPLACE ".*[ *](cryptoImpl_[A-Za-z0-9_]+)\\($" "\\1" name "${declaration}")
  list(APPEND expected ${name})
endforeach()
list(SORT expected)

# The name pointer table lists every exported name once.
string(REGEX MATCH "\\[Ordinal/Name Pointer\\] Table[^\n]*\n([^\n]*\\[ *[0-9]+\\][^\n]*\n)*" export_block "${tables}")
string(REGEX MATCHALL "\\[ *[0-9]+\\] [^\n]+" export_lines "${export_block}")
set(exported "")
foreach(line IN LISTS export_lines)
  string(REGEX REPLACE "^\\[ *[0-9]+\\] " "" name "${line}")
  list(APPEND exported ${name})
endforeach()
list(SORT exported)
list(LENGTH expected expected_count)
if(NOT exported STREQUAL expected)
  message(FATAL_ERROR "exports differ from the header's ${expected_count} functions:\n"
                      "exported: ${exported}\nexpected: ${expected}")
endif()

string(REGEX MATCHALL "DLL Name: [^\n]+" dll_lines "${tables}")
set(dlls "")
foreach(line IN LISTS dll_lines)
  string(REGEX REPLACE "DLL Name: " "" dll "${line}")
  string(TOLOWER "${dll}" dll)
  list(APPEND dlls ${dll})
endforeach()
foreach(dll IN LISTS dlls)
  if(dll MATCHES "pthread|stdc\\+\\+|libgcc|libssp|mingw")
    message(FATAL_ERROR "imports a MinGW runtime DLL: ${dll} (all imports: ${dlls})")
  endif()
endforeach()
foreach(required bcrypt.dll advapi32.dll kernel32.dll ntdll.dll)
  if(NOT required IN_LIST dlls)
    message(FATAL_ERROR "does not import ${required} (imports: ${dlls})")
  endif()
endforeach()
foreach(function BCryptOpenAlgorithmProvider BCryptGenRandom BCryptCloseAlgorithmProvider
                 CryptAcquireContextW CryptGenRandom CryptReleaseContext
                 InitializeCriticalSectionEx EnterCriticalSection LeaveCriticalSection DeleteCriticalSection
                 SwitchToThread RtlDllShutdownInProgress)
  if(NOT tables MATCHES "[ \t]${function}\n")
    message(FATAL_ERROR "does not import ${function}")
  endif()
endforeach()
message(STATUS "${expected_count} cryptoImpl_ functions exported, nothing else; imports: ${dlls}")
