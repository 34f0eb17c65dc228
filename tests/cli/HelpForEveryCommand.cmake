cmake_policy(SET CMP0057 NEW) # IN_LIST

# Every command of the tool answers --help, -h and `help COMMAND` with its usage on standard
# output and exit code 0; the tool itself answers --help, -h and `help` with its command list,
# which is where the commands are read from, so a new command is covered as soon as it is listed.
function(run_cli out_var)
    execute_process(COMMAND ${CLI} ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
    string(REPLACE ";" " " line "${ARGN}")
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "orvelin-cli ${line} exited with ${result}: ${errors}")
    endif()
    if(NOT errors STREQUAL "")
        message(FATAL_ERROR "orvelin-cli ${line} wrote to standard error: ${errors}")
    endif()
    set(${out_var} "${output}" PARENT_SCOPE)
endfunction()

foreach(form "--help" "-h" "help")
    run_cli(list ${form})
    if(NOT list MATCHES "^usage: orvelin-cli <command>")
        message(FATAL_ERROR "orvelin-cli ${form} printed no usage:\n${list}")
    endif()
endforeach()

string(REGEX MATCHALL "\n  [a-z]+ " rows "${list}")
set(commands "")
foreach(row IN LISTS rows)
    string(STRIP "${row}" name)
    list(APPEND commands ${name})
endforeach()
if(NOT "render" IN_LIST commands)
    message(FATAL_ERROR "no command list read from orvelin-cli --help:\n${list}")
endif()

# The last form asks for help after an option: the command prints its usage instead of running.
foreach(command IN LISTS commands)
    foreach(form "${command};--help" "${command};-h" "help;${command}" "${command};--json;--help")
        run_cli(usage ${form})
        if(NOT usage MATCHES "^usage: orvelin-cli ${command}( |\n)")
            string(REPLACE ";" " " line "${form}")
            message(FATAL_ERROR "orvelin-cli ${line} printed no usage of ${command}:\n${usage}")
        endif()
    endforeach()
endforeach()

execute_process(COMMAND ${CLI} help frobnicate RESULT_VARIABLE result OUTPUT_QUIET ERROR_QUIET)
if(NOT result EQUAL 2)
    message(FATAL_ERROR "orvelin-cli help frobnicate exited with ${result}, not 2")
endif()
