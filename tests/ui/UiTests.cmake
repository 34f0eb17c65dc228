# Checks of the editor's resources and of the snapshot command; the look-and-feel's unit tests
# under tests/ui are picked up with every other *Tests.cpp.

# Rerunning the image generator must reproduce the committed images byte for byte.
add_test(NAME Resources.ImagesRegenerateIdentically
         COMMAND ${CMAKE_COMMAND}
                 -DGENERATOR=$<TARGET_FILE:orvelin-imagegen>
                 -DCOMMITTED=${PROJECT_SOURCE_DIR}/src/resources/images
                 -DOUT=${CMAKE_CURRENT_BINARY_DIR}/regenerated-images
                 -P ${PROJECT_SOURCE_DIR}/tests/ui/CompareGeneratedImages.cmake)

# The committed front-panel table must match the data it is generated from, and the generator
# must refuse artwork rows that would draw the panel wrong.
find_package(Python3 COMPONENTS Interpreter QUIET)
if(Python3_FOUND AND ORVELIN_SOURCE_CHECKS)
    add_test(NAME FrontPanelTable.GeneratedSourceIsUpToDate
             COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tools/gen_front_panel.py --check)
    add_test(NAME FrontPanelTable.GeneratorRefusesBadArtworkRows
             COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tests/ui/editor/check_front_panel_generator.py)
endif()

# `orvelin-cli snapshot`: the picture has the size the RESULT line reports, the zoom sizes the
# editor, every page opens through its switch, and bad arguments exit 2 with one line.
if(ORVELIN_BUILD_APPS AND TARGET orvelin-cli)
    foreach(case "zoom75|1170|540|--zoom;75" "zoom200|3120|1440|--zoom;200;--program;0" "ownsize|1560|720|--set;SYNTH_VCF_CUTOFF=6.5"
                 "zoom100|1560|720|--zoom;100" "rackpage|1560|720|--page;rack;--set;FX_SLOT_2_TYPE=8"
                 "seqpage|1560|720|--page;seq" "scopepage|1560|720|--page;scope" "scopeeq|1560|720|--page;scope;--view;eq;--notes;2" "performpage|1560|720|--page;perform;--zoom;100"
                 "zenpage|1560|720|--page;zen" "zenplayed|1560|720|--page;zen;--notes;2;--seconds;0.5" "browserpage|1560|720|--page;browser")
        string(REPLACE "|" ";" fields "${case}")
        list(GET fields 0 name)
        list(GET fields 1 width)
        list(GET fields 2 height)
        list(SUBLIST fields 3 -1 extra)
        string(REPLACE ";" "," extra "${extra}")
        add_test(NAME Cli.SnapshotWritesTheEditor.${name}
                 COMMAND ${CMAKE_COMMAND} -DCLI=$<TARGET_FILE:orvelin-cli> -DEXTRA=${extra}
                         -DOUT=${CMAKE_CURRENT_BINARY_DIR}/snapshot-${name}.png
                         -DWIDTH=${width} -DHEIGHT=${height}
                         -P ${PROJECT_SOURCE_DIR}/tests/ui/CheckSnapshot.cmake)
    endforeach()
    # The Zen page after a played chord is the same picture on every run.
    find_program(IMAGEMAGICK_COMPARE compare)
    if(IMAGEMAGICK_COMPARE)
        add_test(NAME Cli.SnapshotZenPageRepeatsExactly
                 COMMAND ${CMAKE_COMMAND} -DCLI=$<TARGET_FILE:orvelin-cli> -DCOMPARE=${IMAGEMAGICK_COMPARE}
                         -DEXTRA=--notes,3,--seconds,1 -DOUT=${CMAKE_CURRENT_BINARY_DIR}/snapshot-zen-repeat
                         -P ${PROJECT_SOURCE_DIR}/tests/ui/pages/zen/CheckZenSnapshotRepeats.cmake)
    endif()
    # The scope page in the whole editor shows what the played chord left in the output ring, in
    # each signal view; in silence its screen stays dark.
    find_program(IMAGEMAGICK_CONVERT convert)
    if(IMAGEMAGICK_CONVERT)
        foreach(case "silent|--view,waveform|MAX_BRIGHT=0" "waveform|--notes,1,--seconds,0.5,--view,waveform|MIN_BRIGHT=500"
                     "lissajous|--notes,1,--seconds,0.5,--view,lissajous|MIN_BRIGHT=500"
                     "spectrum|--notes,1,--seconds,0.5,--view,spectrum|MIN_BRIGHT=500")
            string(REPLACE "|" ";" fields "${case}")
            list(GET fields 0 name)
            list(GET fields 1 extra)
            list(GET fields 2 bound)
            add_test(NAME Cli.SnapshotScopeShowsTheRing.${name}
                     COMMAND ${CMAKE_COMMAND} -DCLI=$<TARGET_FILE:orvelin-cli> -DCONVERT=${IMAGEMAGICK_CONVERT}
                             -DEXTRA=${extra} -D${bound} -DOUT=${CMAKE_CURRENT_BINARY_DIR}/snapshot-scope-${name}.png
                             -P ${PROJECT_SOURCE_DIR}/tests/ui/pages/scope/CheckScopeSnapshot.cmake)
        endforeach()
    endif()
    # The state saved on the way out is one that --state reads back, size included.
    add_test(NAME Cli.SnapshotSavesAStateItReadsBack
             COMMAND ${CMAKE_COMMAND} -DCLI=$<TARGET_FILE:orvelin-cli> -DEXTRA=--zoom,125,--save-state,${CMAKE_CURRENT_BINARY_DIR}/snapshot-saved.state
                     -DOUT=${CMAKE_CURRENT_BINARY_DIR}/snapshot-save.png -DWIDTH=1950 -DHEIGHT=900
                     -P ${PROJECT_SOURCE_DIR}/tests/ui/CheckSnapshot.cmake)
    add_test(NAME Cli.SnapshotOpensAtTheSavedSize
             COMMAND ${CMAKE_COMMAND} -DCLI=$<TARGET_FILE:orvelin-cli> -DEXTRA=--state,${CMAKE_CURRENT_BINARY_DIR}/snapshot-saved.state
                     -DOUT=${CMAKE_CURRENT_BINARY_DIR}/snapshot-restored.png -DWIDTH=1950 -DHEIGHT=900
                     -P ${PROJECT_SOURCE_DIR}/tests/ui/CheckSnapshot.cmake)
    set_tests_properties(Cli.SnapshotSavesAStateItReadsBack PROPERTIES FIXTURES_SETUP snapshot_saved_state)
    set_tests_properties(Cli.SnapshotOpensAtTheSavedSize PROPERTIES FIXTURES_REQUIRED snapshot_saved_state)
    foreach(bad "--page,nowhere" "--zoom,74" "--zoom,201" "--zoom,abc" "--program,-1"
                "--set,NO_SUCH_PARAMETER=1" "--state,/no/such/state" "--frobnicate,1" "--out,picture.jpg"
                "--chain,40" "--chain,/no/such.vynfx" "--notes,0" "--notes,33" "--seconds,0.01"
                "--view,eq" "--page,scope,--view,scope")
        string(REGEX REPLACE "[^A-Za-z0-9]" "" bad_name "${bad}")
        add_test(NAME Cli.SnapshotRejects.${bad_name}
                 COMMAND ${CMAKE_COMMAND} -DCLI=$<TARGET_FILE:orvelin-cli> -DEXTRA=${bad}
                         -DOUT=${CMAKE_CURRENT_BINARY_DIR}/snapshot-rejected.png -DEXPECT_EXIT=2
                         -P ${PROJECT_SOURCE_DIR}/tests/ui/CheckSnapshot.cmake)
    endforeach()
endif()

# `orvelin-cli scope`: a held note played into the scope page leaves a bright trace on its
# screen and a pitch reading; bad arguments exit 2.
if(ORVELIN_BUILD_APPS AND TARGET orvelin-cli)
    foreach(view waveform lissajous spectrum)
        add_test(NAME Cli.ScopeDrawsATrace.${view}
                 COMMAND orvelin-cli scope --notes 1 --seconds 0.5 --view ${view}
                         --out ${CMAKE_CURRENT_BINARY_DIR}/scope-${view}.png)
        set_tests_properties(Cli.ScopeDrawsATrace.${view} PROPERTIES
            ENVIRONMENT "HOME=${CMAKE_CURRENT_BINARY_DIR}/scope-home;DISPLAY=:65533"
            PASS_REGULAR_EXPRESSION "RESULT pitch_hz=[0-9.]+ peak_db=-[0-9.]+ rms_db=-[0-9.]+ correlation=[-0-9.]+ trace_pixels=[1-9][0-9][0-9]+"
            FAIL_REGULAR_EXPRESSION "JUCE Assertion failure")
    endforeach()
    add_test(NAME Cli.ScopeRejectsAnUnknownView
             COMMAND orvelin-cli scope --view oscilloscope --out ${CMAKE_CURRENT_BINARY_DIR}/scope-rejected.png)
    set_tests_properties(Cli.ScopeRejectsAnUnknownView PROPERTIES WILL_FAIL TRUE)
endif()
