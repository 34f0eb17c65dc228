# Run by CTest when it loads the tests (not at configure time): registers one test per GoogleTest
# suite of a test program, which runs all of the suite's cases in one process. Expects `program`
# (the test program's path), `program_name` and `environment` (the tests' ENVIRONMENT) to be set by
# the file that includes it, and optionally `slow_cases` (Suite.Case=seconds entries).
#
# A sanitizer-instrumented program spends about half a second starting and, with leak checking,
# ending; a process per case spent more of the sanitizer passes on that than on most cases. One
# process per suite keeps the report at the suite (a failing case is named in the suite's output,
# which CTest prints on failure) and every case still runs.

if(NOT EXISTS "${program}")
    add_test("${program_name}_NOT_BUILT" "${program}")
    return()
endif()

execute_process(COMMAND "${program}" --gtest_list_tests
                OUTPUT_VARIABLE listing
                ERROR_VARIABLE listing_errors
                RESULT_VARIABLE listing_result
                # Only stops a program that hangs (as scripts/test.sh's timeout for each test).
                TIMEOUT 1500)
if(NOT listing_result EQUAL 0)
    # A program that cannot even list its cases fails as a test of its own, with its output.
    add_test("${program_name}_CANNOT_LIST" "${program}" --gtest_list_tests)
    return()
endif()

string(REPLACE "\n" ";" listing_lines "${listing}")
foreach(line IN LISTS listing_lines)
    # Suite lines start in the first column and end with a dot; cases are indented under them.
    if(NOT line MATCHES "^([A-Za-z0-9_/]+)\\.")
        continue()
    endif()
    set(suite "${CMAKE_MATCH_1}")
    if(suite MATCHES "^DISABLED_")
        continue()
    endif()
    add_test("${suite}" "${program}" "--gtest_filter=${suite}.*")
    set_tests_properties("${suite}" PROPERTIES ENVIRONMENT "${environment}")
    # No cost history on a fresh clone: the suites known to be long start first, so none of them
    # is left running alone on one core at the end.
    set(cost 0)
    foreach(entry IN LISTS slow_cases)
        if(entry MATCHES "^${suite}\\.[^=]+=([0-9]+)$")
            math(EXPR cost "${cost} + ${CMAKE_MATCH_1}")
        endif()
    endforeach()
    if(cost GREATER 0)
        set_tests_properties("${suite}" PROPERTIES COST ${cost})
    endif()
endforeach()
