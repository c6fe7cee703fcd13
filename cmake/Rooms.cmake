# SPDX-License-Identifier: MIT
# The platform layer's rooms (src/platform/<room>/), each a library of its own.
#
#   pendrix_room(NAME [USES room...] [QT module...] [PRIVATE_QT module...] [SOURCES file...])
#
# A room's headers are on the include path of the rooms that name it in USES (and of theirs, in
# turn) and of no other, as platform/<room>/Name.h: a file that includes a room its own does not
# use does not compile. Of Qt, a room sees the modules it names and those its rooms name. The
# declarations are also written to ${CMAKE_BINARY_DIR}/rooms.txt, one line a room, which
# tst_layers reads to find what the compiler cannot see (an include reached by ".." or spelled with
# a Qt module's folder).
set(PENDRIX_ROOMS_FILE ${CMAKE_BINARY_DIR}/rooms.txt)
file(WRITE ${PENDRIX_ROOMS_FILE} "")

function(pendrix_room name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "USES;QT;PRIVATE_QT;SOURCES")
    set(target pendrix_${name})
    # The room's folder as the build sees it: the only way in is through this link.
    set(root ${CMAKE_BINARY_DIR}/rooms/${name})
    file(MAKE_DIRECTORY ${root}/platform)
    file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR}/${name} ${root}/platform/${name} SYMBOLIC)
    list(TRANSFORM arg_USES PREPEND pendrix_ OUTPUT_VARIABLE uses)
    list(TRANSFORM arg_QT PREPEND Qt6:: OUTPUT_VARIABLE qt)
    list(TRANSFORM arg_PRIVATE_QT PREPEND Qt6:: OUTPUT_VARIABLE privateQt)
    if(arg_SOURCES)
        add_library(${target} STATIC ${arg_SOURCES})
        target_include_directories(${target} PUBLIC ${root})
        target_link_libraries(${target} PUBLIC ${uses} ${qt} PRIVATE ${privateQt})
    else()
        add_library(${target} INTERFACE)
        target_include_directories(${target} INTERFACE ${root})
        target_link_libraries(${target} INTERFACE ${uses} ${qt})
    endif()
    string(JOIN " " usesText ${arg_USES})
    string(JOIN " " qtText ${arg_QT} ${arg_PRIVATE_QT})
    file(APPEND ${PENDRIX_ROOMS_FILE} "${name}: ${usesText} | ${qtText}\n")
endfunction()
