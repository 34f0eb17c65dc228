# Runs `orvelin-cli snapshot --page zen EXTRA...` twice (EXTRA comma-separated) and checks that
# the page area (47, 82, 1446 x 444 at the editor's own size) is the same pixel for pixel: the
# fluid runs in step with the rendered time, never with the clock. Needs ImageMagick's `compare`.
string(REPLACE "," ";" extra "${EXTRA}")
set(home "${OUT}.home")
file(REMOVE_RECURSE "${home}")
file(MAKE_DIRECTORY "${home}")
set(ENV{HOME} "${home}")
set(ENV{DISPLAY} ":65533")
foreach(run 1 2)
    file(REMOVE "${OUT}.${run}.png")
    execute_process(COMMAND "${CLI}" snapshot --page zen ${extra} --out "${OUT}.${run}.png"
                    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT status EQUAL 0 OR NOT EXISTS "${OUT}.${run}.png")
        message(FATAL_ERROR "snapshot run ${run} failed (${status}):\n${out}${err}")
    endif()
endforeach()
execute_process(COMMAND "${COMPARE}" -metric AE -extract 1446x444+47+82 "${OUT}.1.png" "${OUT}.2.png" null:
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE differing)
string(STRIP "${differing}" differing)
if(NOT differing STREQUAL "0")
    message(FATAL_ERROR "the two Zen pages differ in ${differing} pixels (compare exit ${status})")
endif()
