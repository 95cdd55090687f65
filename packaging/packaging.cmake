# What an installation holds. The programs go to <prefix>/bin and the files
# they read to <prefix>/share/vendrake, where an installed program finds them
# (the build tree keeps them beside the executable).
include(GNUInstallDirs)
set(VENDRAKE_SHARE ${CMAKE_INSTALL_DATADIR}/vendrake)

install(TARGETS vendrake vendrake-db RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES settings/statuspayment.cfg settings/typepaydoc.cfg settings/statusbill.cfg
        DESTINATION ${VENDRAKE_SHARE}/settings)
install(FILES resources/Russian.lng DESTINATION ${VENDRAKE_SHARE})
install(DIRECTORY docs/help/ DESTINATION ${VENDRAKE_SHARE}/help)

# Desktop entry, icon and AppStream metainfo.
set(VENDRAKE_APP_ID org.example.vendrake)
install(FILES packaging/${VENDRAKE_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
configure_file(packaging/${VENDRAKE_APP_ID}.metainfo.xml.in ${CMAKE_BINARY_DIR}/packaging/${VENDRAKE_APP_ID}.metainfo.xml
               @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/packaging/${VENDRAKE_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES packaging/icons/vendrake.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
foreach(size 16 24 32 48 64 128 256)
  install(FILES packaging/icons/vendrake-${size}.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME vendrake.png)
endforeach()

# Manual pages, and the package's changelog and copyright.
install(FILES ${VENDRAKE_MAN_DIR}/vendrake.1.gz ${VENDRAKE_MAN_DIR}/vendrake-db.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/packaging/changelog.gz
  COMMAND gzip -9n -c ${CMAKE_SOURCE_DIR}/packaging/changelog > ${CMAKE_BINARY_DIR}/packaging/changelog.gz
  DEPENDS ${CMAKE_SOURCE_DIR}/packaging/changelog)
add_custom_target(changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
install(FILES ${CMAKE_BINARY_DIR}/packaging/changelog.gz packaging/copyright
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/vendrake)

# The Debian package: `cpack` in the build folder (scripts/package).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vendrake)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Vendrake maintainers <maintainers@vendrake.example.org>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://vendrake.example.org/)
# Libraries the binaries link come from dpkg-shlibdeps; the Qt platform
# plugins are loaded at run time, so no binary names them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
# Called when present: pg_dump and pg_restore for copies of a server
# database, LibreOffice for conversion to PDF, xdg-open for the help and the
# web site, Qt's own Russian texts.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "postgresql-client, libreoffice-writer-nogui | libreoffice-writer, xdg-utils, qt6-translations-l10n")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "organiser for a small law practice")
# The synopsis is the summary above; CPack puts it before this text.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Vendrake keeps a ledger of the payments received for legal work, the
practice's lawyers, its clients and contacts, court cases with their
parties, tasks bound to a case or free, bills and invoices, and reports.
It exports tasks to a calendar, prints the payment and task lists and
guards the payments page with a password.
.
Data lives in one SQLite file or in a PostgreSQL server database; the
tool vendrake-db creates, checks, upgrades and copies databases. The user
interface is in Russian.")
include(CPack)
