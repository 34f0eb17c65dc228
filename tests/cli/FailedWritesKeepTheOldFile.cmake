# Every command that writes a file, against a disk with no room, one with room for the first
# block only (the file-size limit of the shell that starts the tool: writes past it fail with
# "File too large", as a full disk's fail with "No space left on device"; unlike a read-only
# folder it binds root too) and a folder that does not exist. Each must exit 2, name the file and
# the reason, leave the file that was there byte for byte and leave no temporary file.
# -DCLI=<orvelin-cli> -DWORK=<scratch folder> -DPRESET=<a preset file for the bank>.

# One row a writing option: the target's name, then the command's words parted by "|"; @ is
# the target's path. A row marked "missing:" runs in a missing folder only (its command writes
# another file first, which a full disk would fail before it).
set(rows
    "out.state|state|--save|@"
    "out.wav|fx|--type|0|--impulse|0.05|--out|@"
    "out.wav|render|--notes|1|--seconds|0.02|--out|@"
    "out.png|snapshot|--out|@"
    "out.png|scope|--out|@"
    "out.png|faceplates|--out|@"
    "out.vynbank|bank|--in|${PRESET}|--out|@"
    "missing:out.state|snapshot|--out|${WORK}/picture.png|--save-state|@")

file(REMOVE_RECURSE "${WORK}")
set(index 0)
foreach(row IN LISTS rows)
    set(failures "0 blocks" "1 block" "missing folder")
    if(row MATCHES "^missing:")
        set(failures "missing folder")
        string(REGEX REPLACE "^missing:" "" row "${row}")
    endif()
    string(REPLACE "|" ";" words "${row}")
    list(POP_FRONT words name)
    list(GET words 0 command)
    foreach(failure IN LISTS failures)
        math(EXPR index "${index} + 1")
        set(folder "${WORK}/${index}")
        if(failure STREQUAL "missing folder")
            set(target "${folder}/missing/${name}")
            set(reason "No such file or directory")
            set(limit unlimited)
            file(MAKE_DIRECTORY "${folder}")
        else()
            set(target "${folder}/${name}")
            set(reason "File too large")
            string(REGEX REPLACE " .*" "" limit "${failure}")
            file(WRITE "${target}" "what was there before, row ${index}\n")
        endif()
        file(GLOB before LIST_DIRECTORIES true "${folder}/*")
        string(REPLACE "@" "${target}" args "${words}")
        # SIGXFSZ is ignored, so a write past the limit fails instead of ending the tool.
        execute_process(COMMAND sh -c "ulimit -f ${limit} && trap '' XFSZ && exec \"$@\"" sh ${CLI} ${args}
                        RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE errors)
        string(REPLACE ";" " " line "${args}")
        set(what "orvelin-cli ${line} (${failure})")
        if(NOT result EQUAL 2)
            message(SEND_ERROR "${what} exited with ${result}, not 2: ${errors}")
        endif()
        string(REGEX REPLACE "([.+*?^$()[\\]|])" "\\\\\\1" shown "${target}")
        if(NOT errors MATCHES "^orvelin-cli ${command}: cannot write ${shown}: ${reason}\n")
            message(SEND_ERROR "${what} did not name the file and \"${reason}\": ${errors}")
        endif()
        file(GLOB after LIST_DIRECTORIES true "${folder}/*")
        if(NOT after STREQUAL before)
            message(SEND_ERROR "${what} left files: ${after} (before: ${before})")
        endif()
        if(failure STREQUAL "missing folder")
            if(EXISTS "${folder}/missing")
                message(SEND_ERROR "${what} made the missing folder")
            endif()
        else()
            file(READ "${target}" kept)
            if(NOT kept STREQUAL "what was there before, row ${index}\n")
                message(SEND_ERROR "${what} changed the file that was there")
            endif()
        endif()
    endforeach()
endforeach()
