# What `cmake --install` puts on the system, and the Debian package CPack makes of it.
include(GNUInstallDirs)

install(TARGETS sonbrook sonbrook-convert RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES data/${SONBROOK_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES data/${SONBROOK_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES data/${SONBROOK_APP_ID}.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
# The help pages, for a desktop without the web; the build folder holds them at the same place.
set(SONBROOK_HELP_PAGES data/help/sonbrook_fr_aide.html data/help/sonbrook_en_help.html)
install(FILES ${SONBROOK_HELP_PAGES} DESTINATION ${CMAKE_INSTALL_DATADIR}/sonbrook/help)
foreach(page ${SONBROOK_HELP_PAGES})
  configure_file(${page} ${CMAKE_BINARY_DIR}/share/sonbrook/help/ COPYONLY)
endforeach()
install(FILES ${SONBROOK_MAN_DIR}/sonbrook.1.gz ${SONBROOK_MAN_DIR}/sonbrook-convert.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT man)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME sonbrook)
set(CPACK_PACKAGE_VENDOR Kestrune)
set(CPACK_PACKAGE_CONTACT "Sonbrook <dev@sonbrook.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "MIDI to WAV, MP3 and Ogg Vorbis converter and player")
set(CPACK_PACKAGE_DESCRIPTION
    "Sonbrook renders MIDI and karaoke files through a SoundFont synthesiser into WAV, MP3 or Ogg Vorbis files, and plays them. It has a desktop program (sonbrook) and a command-line converter (sonbrook-convert).")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${SONBROOK_SITE_ADDRESS}")
# The shared libraries the programs link come from dpkg-shlibdeps; Qt's platform plugins
# and a General MIDI SoundFont are needed at run time but linked by nothing.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, timgm6mb-soundfont | sf2-soundfont-gm")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n") # Qt's dialogs and buttons in French
include(CPack)
