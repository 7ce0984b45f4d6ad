# Run as `cmake -P`: fails unless every run path entry of the program, as built and as
# `cmake --install` puts it under a fresh prefix, is an absolute folder. An empty entry means the
# current folder and a relative or $ORIGIN one a folder beside the file: either lets whoever
# controls that folder hand the program its libraries.
#
# Expects READELF, BUILD_DIR, PROGRAM (the built file), INSTALLED (its path under the prefix)
# and PREFIX (a scratch folder, emptied first).

# Sets Verdict to "" when the readelf text Entries (what stands between the brackets) is safe.
function(judge_entries Entries Verdict)
    if(NOT Entries MATCHES "^/[^:$]*(:/[^:$]*)*$")
        set(${Verdict} "empty, relative or \$ORIGIN entry in [${Entries}]" PARENT_SCOPE)
    else()
        set(${Verdict} "" PARENT_SCOPE)
    endif()
endfunction()

# The judge itself, on the cases it exists for; a judge that lets these through proves nothing.
foreach(Bad "" ":" "::::" "/usr/lib:" ":/usr/lib" "/a::/b" "lib" "\$ORIGIN/../lib" "/opt/\$LIB")
    judge_entries("${Bad}" Verdict)
    if(Verdict STREQUAL "")
        message(FATAL_ERROR "the run path judge lets [${Bad}] through")
    endif()
endforeach()
judge_entries("/opt/qt/lib:/usr/local/lib" Verdict)
if(NOT Verdict STREQUAL "")
    message(FATAL_ERROR "the run path judge refuses two absolute folders")
endif()

function(check_file File)
    if(NOT EXISTS "${File}")
        message(FATAL_ERROR "${File} does not exist")
    endif()
    execute_process(COMMAND "${READELF}" --dynamic --wide "${File}"
        OUTPUT_VARIABLE Dynamic RESULT_VARIABLE Failed)
    if(Failed)
        message(FATAL_ERROR "readelf cannot read ${File}")
    endif()
    string(REGEX MATCHALL "\\((RPATH|RUNPATH)\\)[^\n]*" Paths "${Dynamic}")
    foreach(Path IN LISTS Paths)
        if(NOT Path MATCHES "\\[([^]]*)\\]")
            message(FATAL_ERROR "unreadable run path line in ${File}: ${Path}")
        endif()
        judge_entries("${CMAKE_MATCH_1}" Verdict)
        if(NOT Verdict STREQUAL "")
            message(FATAL_ERROR "${File}: ${Verdict}")
        endif()
    endforeach()
    list(LENGTH Paths Count)
    message(STATUS "${File}: ${Count} run path tags, no empty or relative entry")
endfunction()

check_file("${PROGRAM}")

file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
    OUTPUT_QUIET RESULT_VARIABLE Failed)
if(Failed)
    message(FATAL_ERROR "cmake --install into ${PREFIX} failed")
endif()
check_file("${PREFIX}/${INSTALLED}")
file(REMOVE_RECURSE "${PREFIX}")
