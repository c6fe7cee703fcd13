# SPDX-License-Identifier: MIT
# The system-wide layout and the Debian package made from it: the game in <prefix>/games, the
# rest under <prefix>/share. Used when the record lives in the player's data folder.

set_target_properties(Pendrix PROPERTIES OUTPUT_NAME pendrix)
install(TARGETS Pendrix RUNTIME DESTINATION games)

# The menu starts the game by its full path: /usr/games is on a login shell's PATH, but not on
# every launcher's (root's PATH and some session managers leave it out).
set(entry_in ${PROJECT_SOURCE_DIR}/res/${PENDRIX_APP_ID}.desktop)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${entry_in})
file(READ ${entry_in} entry)
string(REPLACE "\nExec=pendrix\n" "\nExec=${CMAKE_INSTALL_PREFIX}/games/pendrix\n" entry "${entry}")
file(WRITE ${CMAKE_BINARY_DIR}/deb/${PENDRIX_APP_ID}.desktop "${entry}")
install(FILES ${CMAKE_BINARY_DIR}/deb/${PENDRIX_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

# Debian's copyright file carries the licence text with its own line rules.
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE license_lines)
string(CONCAT copyright "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\nUpstream-Name: Pendrix\n"
    "Comment: The game carries a face of its own, cut from Noto Sans Mono CJK JP (Copyright 2014-2021\n"
    " Adobe), under the SIL Open Font License 1.1, which /usr/share/doc/pendrix/LICENSE-font.txt holds.\n"
    "\nFiles: *\nCopyright: 2026 The Pendrix developers\nLicense: Expat\n")
set(in_text OFF)
foreach(line IN LISTS license_lines)
    if(line MATCHES "^Permission is hereby granted")
        set(in_text ON)
    endif()
    if(NOT in_text)
        continue()
    endif()
    if(line STREQUAL "")
        string(APPEND copyright " .\n")
    else()
        string(APPEND copyright " ${line}\n")
    endif()
endforeach()
file(WRITE ${CMAKE_BINARY_DIR}/deb/copyright "${copyright}")
set(PENDRIX_DOCDIR ${CMAKE_INSTALL_DATADIR}/doc/pendrix)
install(FILES ${CMAKE_BINARY_DIR}/deb/copyright DESTINATION ${PENDRIX_DOCDIR})
# The face compiled into the game (cmake/EmbeddedFace.cmake) comes with its licence, the SIL Open
# Font License.
install(FILES ${CMAKE_BINARY_DIR}/face/LICENSE-font.txt DESTINATION ${PENDRIX_DOCDIR} OPTIONAL)

set(PENDRIX_DEB_MAINTAINER "The Pendrix developers <maintainers@users.noreply.c-seed-a64047ac.example>"
    CACHE STRING "Maintainer field of the Debian package")
configure_file(res/debian/changelog.in ${CMAKE_BINARY_DIR}/deb/changelog @ONLY)

# The man page and the changelog go compressed, without a time stamp, as Debian expects.
find_program(GZIP gzip REQUIRED)
set(man_gz ${CMAKE_BINARY_DIR}/deb/pendrix.6.gz)
set(changelog_gz ${CMAKE_BINARY_DIR}/deb/changelog.gz)
add_custom_command(OUTPUT ${man_gz}
    COMMAND ${GZIP} -9n -c ${PROJECT_SOURCE_DIR}/res/pendrix.6 > ${man_gz}
    DEPENDS res/pendrix.6)
add_custom_command(OUTPUT ${changelog_gz}
    COMMAND ${GZIP} -9n -c ${CMAKE_BINARY_DIR}/deb/changelog > ${changelog_gz}
    DEPENDS ${CMAKE_BINARY_DIR}/deb/changelog)
add_custom_target(pendrix_deb_docs ALL DEPENDS ${man_gz} ${changelog_gz})
install(FILES ${man_gz} DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${changelog_gz} DESTINATION ${PENDRIX_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pendrix)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "shell game with three cards")
# CPack indents each line as it stands, so the lines are kept short here.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
    "One card carries a red circle, two carry black crosses. Bet 1 to 10 coins,"
    "watch the cards turn face down and swap five times, and pick the circle."
    "A hit doubles the stake and offers a double-up, at most four in a row,"
    "each one shuffling faster. Reach 1000 coins to clear the game; the fewest"
    "plays that ever cleared it is kept as the best record."
    "Plays with the mouse or the keyboard.")
set(CPACK_PACKAGE_CONTACT "${PENDRIX_DEB_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${PENDRIX_DEB_MAINTAINER}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries come from dpkg-shlibdeps; the font is loaded by name, so no tool can find it.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS fonts-ipafont-gothic)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_OUTPUT_FILE_PREFIX ${PROJECT_SOURCE_DIR}/dist)
include(CPack)
