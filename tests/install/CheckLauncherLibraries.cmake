# Run as `cmake -P`: fails unless the file that carries the port capability, as ldd resolves it,
# maps nothing but the C and C++ runtimes, the loader and the kernel's vDSO: no Qt, X, GL, glib
# or fontconfig, whose constructors would run with the right held. The window program beside it
# must list Qt: a judge that finds nothing there proves nothing.
#
# Expects LDD, LAUNCHER (the file given the capability) and WINDOW (the program it becomes);
# SANITIZED set in a sanitizer build, whose runtimes every file then maps too.

# The libraries ldd lists for File, one name each (libc.so.6, linux-vdso.so.1, ...).
function(linked_libraries File Names)
    if(NOT EXISTS "${File}")
        message(FATAL_ERROR "${File} does not exist")
    endif()
    execute_process(COMMAND "${LDD}" "${File}" OUTPUT_VARIABLE Listing RESULT_VARIABLE Failed)
    if(Failed)
        message(FATAL_ERROR "ldd cannot read ${File}")
    endif()
    string(REGEX MATCHALL "[^\n\t /]+\\.so[^\n\t ]*" Found "${Listing}")
    list(REMOVE_DUPLICATES Found)
    set(${Names} ${Found} PARENT_SCOPE)
endfunction()

# Sets Others to the names among Names that are none of the runtimes.
function(beyond_the_runtimes Names Others)
    set(Runtimes "linux-vdso|libc|libm|libstdc\\+\\+|libgcc_s|ld-linux-x86-64")
    if(SANITIZED)
        string(APPEND Runtimes "|libasan|libubsan")
    endif()
    set(Left "")
    foreach(Name IN LISTS ${Names})
        if(NOT Name MATCHES "^(${Runtimes})\\.so\\.[0-9]+$")
            list(APPEND Left "${Name}")
        endif()
    endforeach()
    set(${Others} "${Left}" PARENT_SCOPE)
endfunction()

linked_libraries("${WINDOW}" WindowLibraries)
beyond_the_runtimes(WindowLibraries WindowOthers)
if(NOT WindowOthers MATCHES "libQt6Widgets\\.so")
    message(FATAL_ERROR "the judge finds no Qt in ${WINDOW}: ${WindowLibraries}")
endif()

linked_libraries("${LAUNCHER}" LauncherLibraries)
if(NOT LauncherLibraries MATCHES "libc\\.so\\.6")
    message(FATAL_ERROR "ldd lists no C library for ${LAUNCHER}: ${LauncherLibraries}")
endif()
beyond_the_runtimes(LauncherLibraries LauncherOthers)
if(LauncherOthers)
    message(FATAL_ERROR "${LAUNCHER} maps more than the C and C++ runtimes: ${LauncherOthers}")
endif()
message(STATUS "${LAUNCHER}: ${LauncherLibraries}")
