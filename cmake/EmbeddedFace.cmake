# SPDX-License-Identifier: MIT
# The desktop's built-in face: the page's face (scripts/web-build.sh makes the same one), cut from
# Debian's Noto Sans Mono CJK JP down to the characters the game shows, so that a desktop with no
# face that has the game's glyphs (no Japanese one, or none at all) still draws every text.
# scripts/deps.sh installs what it is made with: fonts-noto-cjk and python3-fonttools.
set(PENDRIX_FACE_COLLECTION /usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc
    CACHE FILEPATH "The font collection the built-in face is cut from")
# Debian's own Python, which python3-fonttools is for, before any other on the path.
find_program(PENDRIX_FACE_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH)
find_program(PENDRIX_FACE_PYTHON python3)
set(fonttools 1)
if(PENDRIX_FACE_PYTHON)
    execute_process(COMMAND ${PENDRIX_FACE_PYTHON} -c "import fontTools.subset" RESULT_VARIABLE fonttools
                    OUTPUT_QUIET ERROR_QUIET)
endif()
if(NOT fonttools EQUAL 0 OR NOT EXISTS "${PENDRIX_FACE_COLLECTION}")
    message(WARNING "No built-in face: it needs python3-fonttools and ${PENDRIX_FACE_COLLECTION} "
                    "(fonts-noto-cjk), which scripts/deps.sh installs. Without a Japanese face the "
                    "game's texts would then draw as boxes.")
    return()
endif()

set(PENDRIX_FACE_TEXT ${CMAKE_BINARY_DIR}/face/text.txt)
set(face ${CMAKE_BINARY_DIR}/face/PendrixMono.otf)
set(maker ${PROJECT_SOURCE_DIR}/tools/subset_font.py)
file(GLOB_RECURSE shown CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/*.h ${PROJECT_SOURCE_DIR}/src/*.cpp
     ${PROJECT_SOURCE_DIR}/res/*.ui)
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/face)
# The text is written only when it changes, so that an edit elsewhere does not cut the face again.
add_custom_command(OUTPUT ${PENDRIX_FACE_TEXT}
    COMMAND ${PENDRIX_FACE_PYTHON} ${maker} text ${PROJECT_SOURCE_DIR} ${PENDRIX_FACE_TEXT}
    DEPENDS ${maker} ${shown} VERBATIM)
add_custom_command(OUTPUT ${face} ${CMAKE_BINARY_DIR}/face/LICENSE-font.txt
    COMMAND ${PENDRIX_FACE_PYTHON} ${maker} face ${PENDRIX_FACE_COLLECTION} ${PENDRIX_FACE_TEXT} ${face}
    DEPENDS ${maker} ${PENDRIX_FACE_TEXT} VERBATIM)
set_source_files_properties(${face} PROPERTIES QT_RESOURCE_ALIAS PendrixMono.otf GENERATED TRUE)
qt_add_resources(pendrix_display pendrix_face PREFIX /fonts FILES ${face})
set_property(SOURCE display/Fonts.cpp APPEND PROPERTY COMPILE_DEFINITIONS PENDRIX_EMBEDDED_FACE)
