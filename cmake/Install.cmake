# What `cmake --install` lays out under CMAKE_INSTALL_PREFIX: the program in bin/, its desktop
# entry, icons and AppStream metadata, the starter tag list and help file in share/marlune/, and
# the manual page in share/man/.
# The program finds its files from that layout (a bin/ folder beside share/marlune/).
include(GNUInstallDirs)

install(TARGETS marlune RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

set(MARLUNE_APP_ID org.marlune.Marlune)
install(FILES resources/${MARLUNE_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
# The desktop offers a program for a file type from its folder's list of types (mimeinfo.cache),
# which is rebuilt here as desktop programs' installs do; a package (DESTDIR) leaves that to the
# system's own trigger.
install(CODE "set(marlune_applications \"${CMAKE_INSTALL_DATADIR}/applications\")")
install(CODE [[
  find_program(update_desktop_database update-desktop-database)
  if(update_desktop_database AND "$ENV{DESTDIR}" STREQUAL "")
    execute_process(COMMAND ${update_desktop_database} -q
                            "${CMAKE_INSTALL_PREFIX}/${marlune_applications}")
  endif()
]])
install(FILES resources/${MARLUNE_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

install(FILES resources/icons/marlune.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
foreach(size 16 32 48 64 128 256)
  install(FILES resources/icons/marlune-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME marlune.png)
endforeach()

install(FILES resources/HTML_Tag.txt resources/Readme.txt
        DESTINATION ${CMAKE_INSTALL_DATADIR}/marlune)

# The manual page, in English and in Japanese (`man marlune` under a Japanese locale).
install(FILES resources/marlune.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT man)
install(FILES resources/marlune.ja.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/ja/man1 RENAME marlune.1
        COMPONENT man)
