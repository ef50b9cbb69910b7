# Installs the build in BUILD_DIR into a scratch DESTDIR under WORK_DIR and checks the desktop
# integration: the programs, the desktop file, the MIME type, and the icon the desktop file names,
# as SVG and as a PNG of every size, in the hicolor theme.
file(REMOVE_RECURSE ${WORK_DIR})
execute_process(COMMAND ${CMAKE_COMMAND} -E env DESTDIR=${WORK_DIR}
                        ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix /usr
                RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "install failed (exit ${rc}): ${err}")
endif()
set(share ${WORK_DIR}/usr/share)

# The programs; quarvel-cli hands its drawing commands to quarvel-cli-draw, which must lie beside it.
foreach(program quarvel quarvel-cli quarvel-cli-draw)
  if(NOT EXISTS ${WORK_DIR}/usr/bin/${program})
    message(FATAL_ERROR "no usr/bin/${program}")
  endif()
endforeach()

set(desktop ${share}/applications/quarvel.desktop)
if(NOT EXISTS ${desktop})
  message(FATAL_ERROR "no ${desktop}")
endif()
file(STRINGS ${desktop} icon_line REGEX "^Icon=")
string(REPLACE "Icon=" "" icon "${icon_line}")
if(NOT icon STREQUAL "quarvel")
  message(FATAL_ERROR "the desktop file names the icon '${icon}', not our own 'quarvel'")
endif()
file(STRINGS ${desktop} mime_line REGEX "^MimeType=")
if(NOT EXISTS ${share}/mime/packages/quarvel.xml OR NOT mime_line MATCHES "^MimeType=(.*;)?text/x-quarvel")
  message(FATAL_ERROR "the MIME type text/x-quarvel is not installed and claimed")
endif()

set(missing "")
foreach(picture scalable/apps/${icon}.svg 16x16/apps/${icon}.png 22x22/apps/${icon}.png
        24x24/apps/${icon}.png 32x32/apps/${icon}.png 48x48/apps/${icon}.png
        64x64/apps/${icon}.png 128x128/apps/${icon}.png 256x256/apps/${icon}.png)
  if(NOT EXISTS ${share}/icons/hicolor/${picture})
    list(APPEND missing ${picture})
  endif()
endforeach()
if(missing)
  message(FATAL_ERROR "icons missing from hicolor: ${missing}")
endif()
file(REMOVE_RECURSE ${WORK_DIR})
