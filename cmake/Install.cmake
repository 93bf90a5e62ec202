# What a sysop installs: the door and the spy in bin/, Tape and dlz.com in
# the package's own program directory (REELGATE_PROGRAM_DIR, where the door
# looks after the node's directory), the manual pages and the changelog
# compressed as Debian ships them, the example node files and the licence;
# and the Debian package made from the same tree.
install(TARGETS reelgate reelgate-spy RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS Tape dlz.com RUNTIME DESTINATION ${REELGATE_PROGRAM_DIR})

# The maintainer is whoever makes the package, named the way Debian's own
# tools take it (DEBFULLNAME and DEBEMAIL); else the author of the source
# tree's last commit.
find_package(Git QUIET)
if(DEFINED ENV{DEBEMAIL})
  set(reelgate_maintainer "$ENV{DEBFULLNAME} <$ENV{DEBEMAIL}>")
elseif(GIT_FOUND)
  execute_process(COMMAND ${GIT_EXECUTABLE} log -1 "--format=%an <%ae>" WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
                  OUTPUT_VARIABLE reelgate_maintainer OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
endif()
if(NOT reelgate_maintainer)
  set(reelgate_maintainer "The Reelgate developers <reelgate@localhost>")
endif()
set(CPACK_PACKAGE_CONTACT "${reelgate_maintainer}" CACHE STRING "The Debian package's Maintainer field")
set(reelgate_maintainer "${CPACK_PACKAGE_CONTACT}")
if(GIT_FOUND AND NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  execute_process(COMMAND ${GIT_EXECUTABLE} log -1 --format=%ct WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
                  OUTPUT_VARIABLE reelgate_epoch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
endif()
if(reelgate_epoch)
  set(ENV{SOURCE_DATE_EPOCH} ${reelgate_epoch})
endif()
string(TIMESTAMP reelgate_changelog_date "%a, %d %b %Y %H:%M:%S +0000" UTC)

# gzip -9n: the best compression, and no name or time stamp in the file, so
# the same sources give the same package.
find_program(GZIP_PROGRAM gzip REQUIRED)
set(reelgate_compressed)
function(reelgate_gzip source output)
  add_custom_command(OUTPUT ${output}
    COMMAND ${GZIP_PROGRAM} -9n -c ${source} > ${output}
    DEPENDS ${source} VERBATIM)
  set(reelgate_compressed ${reelgate_compressed} ${output} PARENT_SCOPE)
endfunction()
set(reelgate_pages1 reelgate.1 Tape.1 dlz.com.1 reelgate-spy.1)
set(reelgate_pages5 reelgate.cfg.5 HINGEWRK.CTL.5)
foreach(page ${reelgate_pages1} ${reelgate_pages5})
  reelgate_gzip(${CMAKE_SOURCE_DIR}/man/${page} ${CMAKE_BINARY_DIR}/man/${page}.gz)
endforeach()
# The changelog as Debian reads a native package's, signed by the
# maintainer on the day of the last commit (or SOURCE_DATE_EPOCH).
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/changelog
  COMMAND ${CMAKE_COMMAND} -DSOURCE=${CMAKE_SOURCE_DIR}/CHANGELOG -DOUTPUT=${CMAKE_BINARY_DIR}/changelog
          "-DMAINTAINER=${reelgate_maintainer}" "-DDATE=${reelgate_changelog_date}"
          -P ${CMAKE_SOURCE_DIR}/cmake/DebianChangelog.cmake
  DEPENDS ${CMAKE_SOURCE_DIR}/CHANGELOG ${CMAKE_SOURCE_DIR}/cmake/DebianChangelog.cmake VERBATIM)
reelgate_gzip(${CMAKE_BINARY_DIR}/changelog ${CMAKE_BINARY_DIR}/changelog.gz)
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/man)
add_custom_target(compressed_docs ALL DEPENDS ${reelgate_compressed})

list(TRANSFORM reelgate_pages1 PREPEND ${CMAKE_BINARY_DIR}/man/ OUTPUT_VARIABLE pages1)
list(TRANSFORM pages1 APPEND .gz)
list(TRANSFORM reelgate_pages5 PREPEND ${CMAKE_BINARY_DIR}/man/ OUTPUT_VARIABLE pages5)
list(TRANSFORM pages5 APPEND .gz)
install(FILES ${pages1} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${pages5} DESTINATION ${CMAKE_INSTALL_MANDIR}/man5)
install(FILES examples/reelgate.cfg examples/HINGEWRK.CTL examples/DOOR.SYS examples/DOOR32.SYS examples/README
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
install(FILES README.md ${CMAKE_BINARY_DIR}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME copyright)

set(CPACK_PACKAGE_NAME reelgate)
set(CPACK_PACKAGE_VENDOR "The Reelgate developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
# Depends comes from the libraries the programs link (dpkg-shlibdeps).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The summary line comes from CPACK_PACKAGE_DESCRIPTION_SUMMARY; this is the
# body under it.
set(CPACK_PACKAGE_DESCRIPTION "Reelgate is a door a BBS starts for one caller: it asks for an archived
file and its tape volume, restores it with the Tape program, logs the
outcome and leaves a flag file listing the files for download.")
include(CPack)
