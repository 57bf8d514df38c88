# Desktop integration and the Debian package: the program's menu entry, its AppStream metadata
# and its icon in the hicolor theme, installed below CMAKE_INSTALL_PREFIX; `cpack -G DEB` packs
# whatever `cmake --install` puts there.

set(ADRESSEN_ANWENDUNGS_ID de.beispiel.adressen)
set(ADRESSEN_PAKETDATEIEN ${PROJECT_SOURCE_DIR}/packaging)
set(ADRESSEN_SYMBOLGROESSEN 16 32 48 64 128 256)

# The icon sizes are drawn from the same geometry as the window icon, so they cannot drift.
set(_symbole_dir ${CMAKE_BINARY_DIR}/symbole)
set(_symbole)
foreach(kante IN LISTS ADRESSEN_SYMBOLGROESSEN)
  list(APPEND _symbole ${_symbole_dir}/${kante}x${kante}/apps/adressen.png)
endforeach()
add_custom_command(
  OUTPUT ${_symbole}
  COMMAND adressen-symbole --icon-sizes ${_symbole_dir} ${ADRESSEN_SYMBOLGROESSEN}
  DEPENDS adressen-symbole
  COMMENT "Programmsymbol in den hicolor-Größen"
  VERBATIM)
add_custom_target(adressen_programmsymbole ALL DEPENDS ${_symbole})

# The man page is the program's own --help; running it needs no display.
set(_handbuch ${CMAKE_BINARY_DIR}/adressen.1)
add_custom_command(
  OUTPUT ${_handbuch}
  COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0
          $<TARGET_FILE:adressen-handbuch> $<TARGET_FILE:adressen> ${_handbuch}
  DEPENDS adressen adressen-handbuch
  COMMENT "Handbuchseite adressen.1 aus adressen --help"
  VERBATIM)
add_custom_target(adressen_handbuch ALL DEPENDS ${_handbuch})
install(FILES ${_handbuch} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${ADRESSEN_PAKETDATEIEN}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

install(FILES ${ADRESSEN_PAKETDATEIEN}/${ADRESSEN_ANWENDUNGS_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${ADRESSEN_PAKETDATEIEN}/${ADRESSEN_ANWENDUNGS_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(kante IN LISTS ADRESSEN_SYMBOLGROESSEN)
  # Named after the application id, as the desktop entry's Icon= asks for it.
  install(FILES ${_symbole_dir}/${kante}x${kante}/apps/adressen.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${kante}x${kante}/apps
          RENAME ${ADRESSEN_ANWENDUNGS_ID}.png)
endforeach()

set(CPACK_PACKAGE_NAME adressen)
set(CPACK_PACKAGE_VENDOR "Adressen")
set(CPACK_PACKAGE_CONTACT "Adressen <adressen@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Adressbuch über einer SQLite-Datenbank")
set(CPACK_PACKAGE_DESCRIPTION
    "Ein Adressbuch in einem Fenster über der Tabelle Namen einer SQLite-Datei; dazu Aufrufe zum Anlegen und Sichern.")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
# dpkg-shlibdeps works out the library packages from the binary; needs `file` and `dpkg-dev`.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_GENERATOR DEB)
include(CPack)
