# Every command that writes a file, given a folder where the file should go: an empty folder and
# one holding a file. Each must exit 2, say that the target is a folder, and leave the folder as
# it was. -DCLI=<orvelin-cli> -DWORK=<scratch folder> -DPRESET=<a preset file for the bank>.

# One row a writing option, its words parted by "|"; @ is the folder's path.
set(rows
    "render|--seconds|0.1|--out|@"
    "fx|--type|0|--impulse|0.1|--out|@"
    "state|--save|@"
    "scope|--out|@"
    "snapshot|--out|@"
    "snapshot|--save-state|@|--out|${WORK}/unwritten.png"
    "bank|--in|${PRESET}|--out|@"
    "faceplates|--out|@")

file(REMOVE_RECURSE "${WORK}")
set(index 0)
foreach(row IN LISTS rows)
    foreach(content "empty" "full")
        math(EXPR index "${index} + 1")
        # Named as the PNG writers want their files named.
        set(folder "${WORK}/${index}-${content}.png")
        file(MAKE_DIRECTORY "${folder}")
        if(content STREQUAL "full")
            file(WRITE "${folder}/take.txt" "kept")
        endif()
        string(REPLACE "|" ";" args "${row}")
        string(REPLACE "@" "${folder}" args "${args}")
        execute_process(COMMAND ${CLI} ${args} RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE errors)
        string(REPLACE ";" " " line "${args}")
        if(NOT result EQUAL 2)
            message(SEND_ERROR "orvelin-cli ${line} (${content} folder) exited with ${result}, not 2: ${errors}")
        endif()
        if(NOT errors MATCHES "^orvelin-cli [a-z]+: cannot write [^\n]*${index}-${content}\\.png: it is a folder[ \n]")
            message(SEND_ERROR "orvelin-cli ${line} (${content} folder) did not say the target is a folder: ${errors}")
        endif()
        file(GLOB kept LIST_DIRECTORIES true "${folder}/*")
        if(NOT IS_DIRECTORY "${folder}")
            message(SEND_ERROR "orvelin-cli ${line} replaced the ${content} folder ${folder}")
        elseif(content STREQUAL "full" AND NOT kept STREQUAL "${folder}/take.txt")
            message(SEND_ERROR "orvelin-cli ${line} changed the full folder: ${kept}")
        elseif(content STREQUAL "empty" AND NOT kept STREQUAL "")
            message(SEND_ERROR "orvelin-cli ${line} wrote into the empty folder: ${kept}")
        endif()
    endforeach()
endforeach()
if(EXISTS "${WORK}/unwritten.png")
    message(SEND_ERROR "snapshot wrote its picture although its --save-state target was a folder")
endif()
