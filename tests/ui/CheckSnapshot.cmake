# Runs `orvelin-cli snapshot EXTRA... --out OUT` (EXTRA comma-separated) and checks its outcome:
# with EXPECT_EXIT, that exit status and exactly one line of explanation; otherwise success, a
# RESULT line reporting WIDTH x HEIGHT, a PNG of that size, and no JUCE assertion on the way.
string(REPLACE "," ";" extra "${EXTRA}")
file(REMOVE "${OUT}")
# A home of its own, so the per-user files the instrument reads and writes are never the real
# ones, nor shared with another test running at the same time.
set(home "${OUT}.home")
file(REMOVE_RECURSE "${home}")
file(MAKE_DIRECTORY "${home}")
set(ENV{HOME} "${home}")
# The snapshot is painted offscreen and needs no X server. JUCE connects to ":0" when DISPLAY is
# unset, and a server another test starts and stops there would take the command down with it,
# so the command is pointed at a display no server uses and runs without one.
set(ENV{DISPLAY} ":65533")
execute_process(COMMAND "${CLI}" snapshot ${extra} --out "${OUT}"
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
set(all "${out}${err}")
if(all MATCHES "JUCE Assertion failure")
    message(FATAL_ERROR "JUCE assertion while taking the snapshot:\n${all}")
endif()

if(DEFINED EXPECT_EXIT)
    if(NOT status EQUAL EXPECT_EXIT)
        message(FATAL_ERROR "expected exit ${EXPECT_EXIT}, got ${status}:\n${all}")
    endif()
    string(STRIP "${all}" stripped)
    if(stripped STREQUAL "" OR stripped MATCHES "\n")
        message(FATAL_ERROR "expected one line of explanation, got:\n${all}")
    endif()
    if(EXISTS "${OUT}")
        message(FATAL_ERROR "a rejected snapshot wrote ${OUT}")
    endif()
    file(REMOVE_RECURSE "${home}")
    return()
endif()

if(NOT status EQUAL 0)
    message(FATAL_ERROR "snapshot failed with ${status}:\n${all}")
endif()
string(STRIP "${out}" stripped)
string(REGEX MATCH "[^\n]*$" last "${stripped}")
if(NOT last MATCHES "^RESULT width=([0-9]+) height=([0-9]+) paint_ms=[0-9]+\\.[0-9]+$")
    message(FATAL_ERROR "last line is not the RESULT line: ${last}")
endif()
if(NOT CMAKE_MATCH_1 EQUAL WIDTH OR NOT CMAKE_MATCH_2 EQUAL HEIGHT)
    message(FATAL_ERROR "expected ${WIDTH}x${HEIGHT}, RESULT says ${last}")
endif()

# PNG: 8-byte signature, then the IHDR chunk whose data starts with width and height (big-endian).
file(READ "${OUT}" header LIMIT 24 HEX)
string(SUBSTRING "${header}" 0 16 signature)
string(SUBSTRING "${header}" 32 8 w)
string(SUBSTRING "${header}" 40 8 h)
if(NOT signature STREQUAL "89504e470d0a1a0a")
    message(FATAL_ERROR "${OUT} is not a PNG file")
endif()
math(EXPR w "0x${w}")
math(EXPR h "0x${h}")
if(NOT w EQUAL WIDTH OR NOT h EQUAL HEIGHT)
    message(FATAL_ERROR "the PNG is ${w}x${h}, expected ${WIDTH}x${HEIGHT}")
endif()
file(REMOVE_RECURSE "${home}")
message(STATUS "${last}")
