# Run after the link (cmake -P): writes the page's other files next to
# index.html in OUT: page.js, the manifest, the icons (the mascot from the
# game's own art on a square background) and the service worker with the list
# of files it keeps offline and a cache name from their hash.
#   -DOUT=site folder  -DSRC=web/  -DASSETS=assets/
file(COPY_FILE ${SRC}/page.js ${OUT}/page.js ONLY_IF_DIFFERENT)
file(COPY_FILE ${SRC}/manifest.webmanifest ${OUT}/manifest.webmanifest ONLY_IF_DIFFERENT)

# icon.svg: the mascot's drawing inside a square, on the loading screen's colour.
file(READ ${ASSETS}/sprites/home_mascot.svg mascot)
string(REGEX REPLACE "^.*<svg[^>]*>" "" mascot "${mascot}")
string(REGEX REPLACE "</svg>[ \t\r\n]*$" "" mascot "${mascot}")
set(icon "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"512\" height=\"512\" viewBox=\"-100 -20 680 680\">\n"
         "<rect x=\"-100\" y=\"-20\" width=\"680\" height=\"680\" fill=\"#7ad3f0\"/>\n"
         "<g transform=\"translate(48 60) scale(0.8)\">${mascot}</g>\n</svg>\n")
file(WRITE ${OUT}/icon.svg.tmp "${icon}")
file(COPY_FILE ${OUT}/icon.svg.tmp ${OUT}/icon.svg ONLY_IF_DIFFERENT)
file(REMOVE ${OUT}/icon.svg.tmp)
find_program(RSVG rsvg-convert)
foreach(px 192 512)
  if(RSVG AND (NOT EXISTS ${OUT}/icon-${px}.png OR ${OUT}/icon.svg IS_NEWER_THAN ${OUT}/icon-${px}.png))
    execute_process(COMMAND ${RSVG} -w ${px} -h ${px} -o ${OUT}/icon-${px}.png ${OUT}/icon.svg RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
      message(WARNING "icon-${px}.png not drawn (rsvg-convert failed); the manifest's SVG icon remains")
    endif()
  endif()
endforeach()

# The service worker: every file of the site, and a name that changes with them.
set(files index.html index.js index.wasm index.data page.js manifest.webmanifest icon.svg icon-192.png icon-512.png)
set(list "'./'")
set(all "")
foreach(f IN LISTS files)
  if(EXISTS ${OUT}/${f})
    string(APPEND list ", './${f}'")
    file(SHA256 ${OUT}/${f} h)
    string(APPEND all "${h}")
  endif()
endforeach()
string(SHA256 id "${all}")
string(SUBSTRING "${id}" 0 16 id)
file(READ ${SRC}/sw.js sw)
string(REPLACE "@BUILD_ID@" "${id}" sw "${sw}")
string(REPLACE "@FILES@" "${list}" sw "${sw}")
file(WRITE ${OUT}/sw.js "${sw}")
