# What a sysop installs: the three programs, their manual pages, the example
# node files and the licence; and the Debian package made from the same tree.
include(GNUInstallDirs)

install(TARGETS reelgate Tape dlz.com reelgate-spy RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES man/reelgate.1 man/Tape.1 man/dlz.com.1 man/reelgate-spy.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES man/reelgate.cfg.5 man/HINGEWRK.CTL.5 DESTINATION ${CMAKE_INSTALL_MANDIR}/man5)
install(FILES examples/reelgate.cfg examples/HINGEWRK.CTL examples/README
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
install(FILES README.md CHANGELOG DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME copyright)

set(CPACK_PACKAGE_NAME reelgate)
set(CPACK_PACKAGE_VENDOR "Reelgate developers")
set(CPACK_PACKAGE_CONTACT "Reelgate developers <reelgate@example.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
# Tape runs tar (and gzip for compressed volumes); the door itself needs only
# the C and C++ run-time libraries.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, tar")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gzip")
# The summary line comes from CPACK_PACKAGE_DESCRIPTION_SUMMARY; this is the
# body under it.
set(CPACK_PACKAGE_DESCRIPTION "Reelgate is a door a BBS starts for one caller: it asks for an archived
file and its tape volume, restores it with the Tape program, logs the
outcome and leaves a flag file listing the files for download.")
include(CPack)
