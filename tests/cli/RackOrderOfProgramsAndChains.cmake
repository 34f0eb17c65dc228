# Over a saved state whose rack runs in the order 5,4,3,2,1,0, a factory program or a factory
# chain (which record no order) run their modules in slot order, and a chain file that records an
# order runs in it; the state alone keeps its own. Each row's order is read from the state the
# command saves. -DCLI=<orvelin-cli> -DWORK=<scratch folder>; HOME is set by the test.

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")

function(write_chain file order)
    file(WRITE "${file}" "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                         "<ORVELIN_FX_CHAIN name=\"Ordered\" category=\"User\" masterOn=\"1\" outVolume=\"7.0\" "
                         "softClip=\"1\" slotOrder=\"${order}\"/>\n")
endfunction()

function(saved_order file out_var)
    file(STRINGS "${file}" lines REGEX "fxOrder=\"[^\"]*\"")
    string(REGEX MATCH "fxOrder=\"([^\"]*)\"" found "${lines}")
    set(${out_var} "${CMAKE_MATCH_1}" PARENT_SCOPE)
endfunction()

function(run_cli)
    execute_process(COMMAND ${CLI} ${ARGN} RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE errors)
    if(NOT result EQUAL 0)
        string(REPLACE ";" " " line "${ARGN}")
        message(FATAL_ERROR "orvelin-cli ${line} exited with ${result}: ${errors}")
    endif()
endfunction()

set(reversed "${WORK}/reversed.state")
write_chain("${WORK}/reversed.vynfx" "5,4,3,2,1,0")
write_chain("${WORK}/ordered.vynfx" "2,0,1,3,4,5")
run_cli(snapshot --chain "${WORK}/reversed.vynfx" --save-state "${reversed}" --out "${WORK}/reversed.png")
saved_order("${reversed}" order)
if(NOT order STREQUAL "5,4,3,2,1,0")
    message(FATAL_ERROR "the reversed state holds the order \"${order}\"")
endif()

# One row a command, its words parted by "|", then "=" and the order its saved state must hold;
# @ is the row's own state file.
set(rows
    "state|--load|${reversed}|--program|2|--save|@=0,1,2,3,4,5"
    "snapshot|--state|${reversed}|--chain|1|--save-state|@|--out|${WORK}/chain.png=0,1,2,3,4,5"
    "snapshot|--state|${reversed}|--chain|${WORK}/ordered.vynfx|--save-state|@|--out|${WORK}/file.png=2,0,1,3,4,5"
    "state|--load|${reversed}|--save|@=5,4,3,2,1,0")
set(index 0)
foreach(row IN LISTS rows)
    math(EXPR index "${index} + 1")
    string(REGEX MATCH "^(.*)=([0-9,]+)$" parts "${row}")
    set(expected "${CMAKE_MATCH_2}")
    set(state "${WORK}/row${index}.state")
    string(REPLACE "|" ";" args "${CMAKE_MATCH_1}")
    string(REPLACE "@" "${state}" args "${args}")
    run_cli(${args})
    saved_order("${state}" order)
    if(NOT order STREQUAL expected)
        string(REPLACE ";" " " line "${args}")
        message(SEND_ERROR "orvelin-cli ${line} saved the order \"${order}\", not \"${expected}\"")
    endif()
endforeach()
