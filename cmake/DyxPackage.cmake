# Install rules of the programs and the Debian package (CPack) of DyxWin.
#
# Only the programs and their data files are installed: the test programs, helper
# programs and benchmarks have no install rule, so a package made from a build with
# DYX_TESTS or DYX_BENCH on holds none of them.
#
#   cmake --preset release && cmake --build build/release
#   cpack --config build/release/CPackConfig.cmake -B build/package
include(GNUInstallDirs)

install(TARGETS DyxWin ostrel dyxdbf dyxbackup RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

add_subdirectory(${PROJECT_SOURCE_DIR}/packaging ${PROJECT_BINARY_DIR}/packaging)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME dyxwin)
set(CPACK_PACKAGE_VENDOR "QuorDyx")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# Whoever publishes the package names themselves here: cmake -DDYX_PACKAGE_MAINTAINER=...
set(DYX_PACKAGE_MAINTAINER "Equipa DyxWin <dyxwin@quordyx.pt>"
    CACHE STRING "The Maintainer field of the Debian package")
set(CPACK_PACKAGE_CONTACT "${DYX_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "backups, restores and personnel-table export of the QuorDyx payroll program")
set(CPACK_PACKAGE_DESCRIPTION
    "DyxWin is the companion program of the QuorDyx payroll and personnel program, whose\n\
data are dBASE/FoxPro tables (DBF with CDX indexes and FPT memos) shared by several\n\
workstations. It backs up and restores the data folder (each backup read back before it\n\
counts, each restore all or nothing) and exports the personnel tables.\n\
.\n\
The package also holds ostrel, which makes sure the DOS start-up files allow 120 open\n\
files, dyxdbf, which looks inside, checks and reindexes a table, and dyxbackup, the\n\
same backups from the command line, with a systemd timer for nightly backups of a\n\
working folder.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES OFF)

set(CPACK_DEBIAN_PACKAGE_NAME dyxwin)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${CPACK_PACKAGE_CONTACT})
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries the programs link (Qt, zlib, minizip, libzip, libdeflate, canberra, xcb)
# become the package's dependencies through dpkg-shlibdeps (package dpkg-dev).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# dyxbackup sends the off-site copies through rclone when a remote is configured.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS rclone)

include(CPack)
