# Runs `orvelin-cli snapshot --page scope EXTRA...` (EXTRA comma-separated) and counts the bright
# pixels on the scope's screen (1414 x 364 at 63, 126 at the editor's own size: the plot inside
# its frame): a played chord must leave at least MIN_BRIGHT of them, silence at most MAX_BRIGHT.
# The dim graticule, backdrop and scan lines stay below the threshold. Needs ImageMagick's `convert`.
string(REPLACE "," ";" extra "${EXTRA}")
set(home "${OUT}.home")
file(REMOVE_RECURSE "${home}")
file(MAKE_DIRECTORY "${home}")
set(ENV{HOME} "${home}")
set(ENV{DISPLAY} ":65533")
file(REMOVE "${OUT}")
execute_process(COMMAND "${CLI}" snapshot --page scope ${extra} --out "${OUT}"
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0 OR NOT EXISTS "${OUT}" OR "${out}${err}" MATCHES "JUCE Assertion failure")
    message(FATAL_ERROR "snapshot failed (${status}):\n${out}${err}")
endif()
execute_process(COMMAND "${CONVERT}" "${OUT}" -crop 1414x364+63+126 +repage -colorspace Gray -threshold 50%
                        -format "%[fx:round(mean*w*h)]" info:
                RESULT_VARIABLE status OUTPUT_VARIABLE bright ERROR_VARIABLE err)
string(STRIP "${bright}" bright)
if(NOT status EQUAL 0 OR NOT bright MATCHES "^[0-9]+$")
    message(FATAL_ERROR "cannot measure ${OUT}: ${err}")
endif()
if(DEFINED MIN_BRIGHT AND bright LESS MIN_BRIGHT)
    message(FATAL_ERROR "${bright} bright pixels on the screen, expected at least ${MIN_BRIGHT}")
endif()
if(DEFINED MAX_BRIGHT AND bright GREATER MAX_BRIGHT)
    message(FATAL_ERROR "${bright} bright pixels on the screen, expected at most ${MAX_BRIGHT}")
endif()
file(REMOVE_RECURSE "${home}")
message(STATUS "bright pixels: ${bright}")
