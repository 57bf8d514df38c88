# Installs the build tree into ZIEL and checks that the program, its menu entry, its metadata
# and its icon land where a desktop looks for them and that they refer to each other.
# Arguments: BUILD ZIEL ID GROESSEN BINDIR DATADIR APPSTREAMCLI DESKTOP_FILE_VALIDATE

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
