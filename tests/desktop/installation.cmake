# Installs the build tree into ZIEL and checks that the program, its menu entry, its metadata
# and its icon land where a desktop looks for them and that they refer to each other.
# Arguments: BUILD ZIEL ID GROESSEN BINDIR DATADIR MANDIR DOCDIR APPSTREAMCLI
# DESKTOP_FILE_VALIDATE GROFF SQLITE3

# pruefe(<text> <condition>...): stops with text unless the condition holds.
function(pruefe text)
  if(NOT (${ARGN}))
    message(FATAL_ERROR "${text}")
  endif()
endfunction()

file(REMOVE_RECURSE ${ZIEL})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${ZIEL}
                RESULT_VARIABLE rc OUTPUT_QUIET)
pruefe("cmake --install failed: ${rc}" rc EQUAL 0)

set(desktop ${ZIEL}/${DATADIR}/applications/${ID}.desktop)
set(metainfo ${ZIEL}/${DATADIR}/metainfo/${ID}.metainfo.xml)
pruefe("no desktop entry at ${desktop}" EXISTS ${desktop})
pruefe("no metainfo at ${metainfo}" EXISTS ${metainfo})

execute_process(COMMAND ${DESKTOP_FILE_VALIDATE} ${desktop} RESULT_VARIABLE rc)
pruefe("desktop-file-validate rejects the installed entry" rc EQUAL 0)
# Also finds the desktop entry the metainfo launches.
execute_process(COMMAND ${APPSTREAMCLI} validate-tree --no-net ${ZIEL} RESULT_VARIABLE rc)
pruefe("appstreamcli validate-tree rejects the installed tree" rc EQUAL 0)

file(READ ${desktop} eintrag)
string(REGEX MATCH "\nExec=([^ \n]+)" _ "${eintrag}")
set(exec "${CMAKE_MATCH_1}")
set(programm ${ZIEL}/${BINDIR}/${exec})
pruefe("Exec=${exec} is not installed in ${BINDIR}"
       exec AND EXISTS ${programm} AND NOT IS_DIRECTORY ${programm})
execute_process(COMMAND test -x ${programm} RESULT_VARIABLE rc)
pruefe("${programm} is not executable" rc EQUAL 0)

string(REGEX MATCH "\nIcon=([^\n]+)" _ "${eintrag}")
set(symbol ${CMAKE_MATCH_1})
pruefe("the desktop entry names no icon" symbol)
foreach(kante IN LISTS GROESSEN)
  set(png ${ZIEL}/${DATADIR}/icons/hicolor/${kante}x${kante}/apps/${symbol}.png)
  pruefe("Icon=${symbol} missing at ${kante}x${kante}" EXISTS ${png})
  # Width and height follow the PNG signature and the IHDR chunk header, big-endian.
  file(READ ${png} kopf OFFSET 16 LIMIT 8 HEX)
  string(SUBSTRING "${kopf}" 0 8 breite)
  string(SUBSTRING "${kopf}" 8 8 hoehe)
  math(EXPR breite "0x${breite}")
  math(EXPR hoehe "0x${hoehe}")
  pruefe("${png} is ${breite}x${hoehe}, not ${kante}x${kante}"
         breite EQUAL ${kante} AND hoehe EQUAL ${kante})
endforeach()

# The menu entry: a file to open or, without one, the standard address book (made on the first
# start), the actions for a first address book and for syncing it, the window class the program's windows carry,
# and no claim on a file type.
foreach(zeile "\nExec=${exec} --menu %f\n" "\nActions=neu;abgleichen;\n" "\n[Desktop Action neu]\nName=Neues Adressbuch\nExec=${exec} --new\n"
              "\n[Desktop Action abgleichen]\nName=Abgleichen\nExec=${exec} --menu-sync\n"
              "\nStartupWMClass=Datenbank\n")
  string(FIND "${eintrag}" "${zeile}" stelle)
  pruefe("the desktop entry lacks ${zeile}" stelle GREATER -1)
endforeach()
string(FIND "${eintrag}" "MimeType=" stelle)
pruefe("the desktop entry claims a MIME type" stelle EQUAL -1)

# The man page renders without a warning and has an entry for every call --help lists.
set(handbuch ${ZIEL}/${MANDIR}/man1/adressen.1)
pruefe("no man page at ${handbuch}" EXISTS ${handbuch})
execute_process(COMMAND ${GROFF} -k -man -Tutf8 -ww -z ${handbuch}
                RESULT_VARIABLE rc ERROR_VARIABLE warnungen)
pruefe("groff rejects the man page: ${warnungen}" rc EQUAL 0 AND NOT warnungen)
execute_process(COMMAND env -u DISPLAY -u QT_QPA_PLATFORM -u WAYLAND_DISPLAY ${programm} --help
                RESULT_VARIABLE rc OUTPUT_VARIABLE hilfe)
pruefe("${exec} --help failed without a display: ${rc}" rc EQUAL 0)
file(READ ${handbuch} seite)
string(REPLACE "\\-" "-" seite "${seite}")
string(REGEX MATCHALL "\n  adressen[^ \n]*( [^ \n]+)*" aufrufe "${hilfe}")
list(LENGTH aufrufe anzahl)
pruefe("--help lists no calls" anzahl GREATER 3)
foreach(aufruf IN LISTS aufrufe)
  string(STRIP "${aufruf}" aufruf)
  string(FIND "${seite}" "\n.B ${aufruf}\n" stelle)
  pruefe("the man page lacks the call ${aufruf}" stelle GREATER -1)
endforeach()

# The README shows the table exactly as --new creates it.
set(liesmich ${ZIEL}/${DOCDIR}/README.md)
pruefe("no README at ${liesmich}" EXISTS ${liesmich})
set(probe ${ZIEL}/probe.db)
execute_process(COMMAND env -u DISPLAY -u QT_QPA_PLATFORM -u WAYLAND_DISPLAY ${programm} --new ${probe}
                RESULT_VARIABLE rc ERROR_QUIET)
pruefe("${exec} --new did not create ${probe}" EXISTS ${probe})
execute_process(COMMAND ${SQLITE3} ${probe} "SELECT sql FROM sqlite_master WHERE name = 'Namen'"
                OUTPUT_VARIABLE tabelle OUTPUT_STRIP_TRAILING_WHITESPACE)
file(READ ${liesmich} text)
string(REGEX REPLACE "[ \n]+" " " text "${text}")
string(FIND "${text}" "${tabelle}" stelle)
pruefe("the README does not show the table as --new creates it: ${tabelle}" stelle GREATER -1)
