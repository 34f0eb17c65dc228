# The render's WAV file is written while the render runs. Done, it holds every sample asked for,
# its header saying so; a write that fails stops the render with exit 2 and the reason, and
# leaves the file it was to replace as it was, with no temporary file beside it.
# -DCLI=<orvelin-cli> -DWORK=<scratch folder>.

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")

# 0.5 s at 48 kHz in blocks that do not divide it: 24000 stereo frames of 32-bit floats.
execute_process(COMMAND ${CLI} render --notes 2 --seconds 0.5 --block 700 --out "${WORK}/kept.wav"
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
if(NOT result EQUAL 0 OR NOT output MATCHES "RESULT xrt=[0-9.]+ rms_db=-[0-9.]+ peak=0\\.[0-9]+")
    message(FATAL_ERROR "the render failed (${result}): ${output}${errors}")
endif()
file(READ "${WORK}/kept.wav" header LIMIT 256 HEX)
string(FIND "${header}" "64617461" data) # "data"
if(data LESS 0)
    message(FATAL_ERROR "no data chunk in the header: ${header}")
endif()
math(EXPR at "${data} + 8")
string(SUBSTRING "${header}" ${at} 8 size)
# The chunk size, little-endian.
string(REGEX REPLACE "(..)(..)(..)(..)" "\\4\\3\\2\\1" size "${size}")
math(EXPR size "0x${size}")
math(EXPR dataStart "${data} / 2 + 8")
math(EXPR fileSize "${dataStart} + 192000")
file(SIZE "${WORK}/kept.wav" actualSize)
if(NOT size EQUAL 192000 OR NOT actualSize EQUAL fileSize)
    message(FATAL_ERROR "the data chunk holds ${size} bytes in a file of ${actualSize}; 192000 in ${fileSize} expected")
endif()
file(SHA256 "${WORK}/kept.wav" before)

# A file size limit the render runs into, first while it writes the audio, then while it closes
# the file (in 512-byte blocks; the signal the limit raises is ignored, so the write fails instead).
foreach(limit 64 360)
    execute_process(COMMAND sh -c "trap '' XFSZ; ulimit -f ${limit}; exec \"$0\" render --notes 2 --seconds 0.5 --block 700 --out \"$1\""
                            ${CLI} "${WORK}/kept.wav"
                    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
    if(NOT result EQUAL 2)
        message(SEND_ERROR "with a limit of ${limit} blocks the render exited with ${result}, not 2: ${output}${errors}")
    endif()
    if(NOT errors MATCHES "^orvelin-cli render: cannot write [^\n]*kept\\.wav: [^\n]+\n$")
        message(SEND_ERROR "with a limit of ${limit} blocks the render did not say why it failed: ${errors}")
    endif()
    file(SHA256 "${WORK}/kept.wav" after)
    if(NOT after STREQUAL before)
        message(SEND_ERROR "with a limit of ${limit} blocks the failed render changed the file it was to replace")
    endif()
    file(GLOB left "${WORK}/*")
    if(NOT left STREQUAL "${WORK}/kept.wav")
        message(SEND_ERROR "with a limit of ${limit} blocks the failed render left files behind: ${left}")
    endif()
endforeach()
