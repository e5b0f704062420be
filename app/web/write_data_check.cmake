# Writes the data package's size and SHA-256 into the page emcc made (the "brightvale-data" meta element),
# for the page's check of the package it loads (app/web/page_data_check.js).
#   cmake -DPAGE=page.html -DDATA=package.data -P write_data_check.cmake
file(SIZE "${DATA}" size)
file(SHA256 "${DATA}" digest)
file(READ "${PAGE}" page)
set(placeholder "<meta name=\"brightvale-data\" content=\"unwritten\">")
string(FIND "${page}" "${placeholder}" at)
if(at EQUAL -1)
    message(FATAL_ERROR "${PAGE} has no ${placeholder} to fill in")
endif()
string(REPLACE "${placeholder}" "<meta name=\"brightvale-data\" content=\"${size} ${digest}\">" page "${page}")
file(WRITE "${PAGE}" "${page}")
