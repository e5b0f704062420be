# The browser build, included from the top-level CMakeLists.txt under emcmake: the shared sources with the
# browser's platform files, windowing through emscripten's own GLFW, WebGL 2 through a GL ES 3.0 loader, and
# the page in build-web/run/ with the shader pair and resources/ preloaded at the paths the program reads, and the web
# tests' page beside it in build-web/test-page/. The tools, tests and benchmarks are desktop programs and are
# not built here.

find_program(GLAD_GENERATOR glad REQUIRED)
find_path(STB_INCLUDE_DIR stb_image.h PATHS /usr/include PATH_SUFFIXES stb REQUIRED NO_CMAKE_FIND_ROOT_PATH)

# emcc's JavaScript tools need Debian's acorn, which only the system's module path holds.
set(BRIGHTVALE_EMCC_LAUNCHER ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs)
set(CMAKE_C_COMPILER_LAUNCHER ${BRIGHTVALE_EMCC_LAUNCHER})
set(CMAKE_CXX_COMPILER_LAUNCHER ${BRIGHTVALE_EMCC_LAUNCHER})
set(CMAKE_CXX_LINKER_LAUNCHER ${BRIGHTVALE_EMCC_LAUNCHER})

set(GLAD_DIR ${CMAKE_BINARY_DIR}/glad)
add_custom_command(
    OUTPUT ${GLAD_DIR}/src/gles2.c ${GLAD_DIR}/include/glad/gles2.h
    COMMAND ${GLAD_GENERATOR} --reproducible --quiet --api gles2=3.0 --extensions= --out-path ${GLAD_DIR} c
    COMMENT "Generating the GL ES 3.0 loader"
    VERBATIM)
add_library(glad STATIC ${GLAD_DIR}/src/gles2.c)
target_include_directories(glad SYSTEM PUBLIC ${GLAD_DIR}/include)

# The shader reader reports a file that fails with the exception of a failed stream open
# (readShaderSources), so C++ exceptions are caught here too.
set(BRIGHTVALE_WEB_FLAGS -fexceptions)

add_library(brightvale STATIC ${BRIGHTVALE_SOURCES} gl/platform_web.cpp ${BRIGHTVALE_BROWSER_HELPERS}
                               app/shader_check_none.cpp gl/regular_file_posix.cpp app/run_driver_web.cpp
                               app/browser_page.cpp app/browser_inspector.cpp app/standard_descriptors.cpp app/run_directory.cpp)
target_include_directories(brightvale PUBLIC ${CMAKE_SOURCE_DIR})
# Ahead of the generated loader's directory, so that <glad/gl.h> is the ES stand-in.
target_include_directories(brightvale SYSTEM BEFORE PUBLIC ${CMAKE_SOURCE_DIR}/gl/web_include)
target_include_directories(brightvale SYSTEM PUBLIC ${STB_INCLUDE_DIR})
target_compile_definitions(brightvale PUBLIC GLFW_INCLUDE_NONE)
target_compile_options(brightvale PUBLIC ${BRIGHTVALE_WEB_FLAGS})
target_link_libraries(brightvale PUBLIC glad)
target_link_libraries(brightvale PRIVATE brightvale_warnings)

set(BRIGHTVALE_SHELL ${CMAKE_SOURCE_DIR}/app/web/shell.html)
file(GLOB_RECURSE BRIGHTVALE_ASSET_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/assets/*)

# The shader viewer (CodeMirror 6) bundled into one script with esbuild, from the npm packages that
# app/web/editor/package-lock.json pins, installed into the build tree; nothing is fetched when the page runs.
find_program(BRIGHTVALE_NPM npm REQUIRED)
set(BRIGHTVALE_EDITOR_SOURCE ${CMAKE_SOURCE_DIR}/app/web/editor)
set(BRIGHTVALE_EDITOR_BUILD ${CMAKE_BINARY_DIR}/editor)
file(MAKE_DIRECTORY ${BRIGHTVALE_EDITOR_BUILD})
add_custom_command(
    OUTPUT ${BRIGHTVALE_EDITOR_BUILD}/node_modules/.package-lock.json
    COMMAND ${CMAKE_COMMAND} -E copy ${BRIGHTVALE_EDITOR_SOURCE}/package.json
            ${BRIGHTVALE_EDITOR_SOURCE}/package-lock.json ${BRIGHTVALE_EDITOR_BUILD}
    COMMAND ${BRIGHTVALE_NPM} ci --no-audit --no-fund --loglevel=error
    WORKING_DIRECTORY ${BRIGHTVALE_EDITOR_BUILD}
    DEPENDS ${BRIGHTVALE_EDITOR_SOURCE}/package.json ${BRIGHTVALE_EDITOR_SOURCE}/package-lock.json
    COMMENT "Installing the shader viewer's npm packages"
    VERBATIM)
add_custom_command(
    OUTPUT ${BRIGHTVALE_EDITOR_BUILD}/editor.js
    COMMAND ${CMAKE_COMMAND} -E copy ${BRIGHTVALE_EDITOR_SOURCE}/editor.js ${BRIGHTVALE_EDITOR_BUILD}/editor_source.js
    COMMAND ${BRIGHTVALE_EDITOR_BUILD}/node_modules/.bin/esbuild editor_source.js --bundle --minify --format=iife
            --legal-comments=none --log-level=warning --outfile=${BRIGHTVALE_EDITOR_BUILD}/editor.js
    WORKING_DIRECTORY ${BRIGHTVALE_EDITOR_BUILD}
    DEPENDS ${BRIGHTVALE_EDITOR_SOURCE}/editor.js ${BRIGHTVALE_EDITOR_BUILD}/node_modules/.package-lock.json
    COMMENT "Bundling the shader viewer"
    VERBATIM)
add_custom_target(shader_viewer DEPENDS ${BRIGHTVALE_EDITOR_BUILD}/editor.js)

# The runtime's methods the page calls, as the page's contract names them (app/web/page_contract.json).
set(BRIGHTVALE_PAGE_CONTRACT ${CMAKE_SOURCE_DIR}/app/web/page_contract.json)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${BRIGHTVALE_PAGE_CONTRACT})
file(READ ${BRIGHTVALE_PAGE_CONTRACT} page_contract)
string(JSON page_contract_names GET "${page_contract}" names)
string(JSON page_contract_count LENGTH "${page_contract_names}")
set(BRIGHTVALE_RUNTIME_METHODS)
math(EXPR page_contract_last "${page_contract_count} - 1")
foreach(index RANGE ${page_contract_last})
    string(JSON name MEMBER "${page_contract_names}" ${index})
    string(JSON exported ERROR_VARIABLE not_exported GET "${page_contract_names}" ${name} exported)
    if(exported STREQUAL "ON")
        list(APPEND BRIGHTVALE_RUNTIME_METHODS ${name})
    endif()
endforeach()
list(JOIN BRIGHTVALE_RUNTIME_METHODS "," BRIGHTVALE_RUNTIME_METHODS)

# add_page(TARGET DIRECTORY [SOURCES...] [LINK_OPTIONS...]): the program as DIRECTORY/Brightvale_Lighting_Maps.html
# with the shader pair and resources/ preloaded.
function(add_page target directory)
    cmake_parse_arguments(PAGE "" "" "SOURCES;LINK_OPTIONS" ${ARGN})
    add_executable(${target} app/main.cpp ${PAGE_SOURCES})
    target_link_libraries(${target} PRIVATE brightvale brightvale_warnings)
    set_target_properties(${target} PROPERTIES OUTPUT_NAME Brightvale_Lighting_Maps SUFFIX ".html"
                                               RUNTIME_OUTPUT_DIRECTORY ${directory})
    target_link_options(${target} PRIVATE
        ${BRIGHTVALE_WEB_FLAGS}
        -sUSE_GLFW=3
        -sMIN_WEBGL_VERSION=2
        -sMAX_WEBGL_VERSION=2
        -sALLOW_MEMORY_GROWTH=1
        -sEXPORTED_RUNTIME_METHODS=${BRIGHTVALE_RUNTIME_METHODS}
        -sMINIFY_HTML=0
        ${PAGE_LINK_OPTIONS}
        # Quoted within SHELL:, which splits at spaces: the clone's path may hold some.
        "SHELL:--shell-file \"${BRIGHTVALE_SHELL}\""
        "SHELL:--preload-file \"${CMAKE_SOURCE_DIR}/assets@/\"")
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${BRIGHTVALE_SHELL} ${BRIGHTVALE_ASSET_FILES})
    # The .data's size and SHA-256 into the page, which checks the package against them; then the page again
    # as index.html, so that any static server's "/" opens it (python3 -m http.server lists the folder
    # otherwise).
    add_custom_command(TARGET ${target} POST_BUILD
        COMMAND ${CMAKE_COMMAND} -DPAGE=${directory}/Brightvale_Lighting_Maps.html
                -DDATA=${directory}/Brightvale_Lighting_Maps.data
                -P ${CMAKE_SOURCE_DIR}/app/web/write_data_check.cmake
        COMMAND ${CMAKE_COMMAND} -E copy ${directory}/Brightvale_Lighting_Maps.html ${directory}/index.html
        VERBATIM)
    # The page's own script and style, and the shader viewer, sit beside it: the Content-Security-Policy
    # allows no inline code. So do the handout's page, the types' description, the lab's steps and the
    # gallery's pictures that the handout prints (in gallery/), each at its path under app/web/ or docs/.
    set(page_sources page_input.js page_states.js page_data_check.js page_panel.js page_editor.js page_controls.js
                     page_lesson_state.js page_slow.js page_inspector.js page_lobe.js page_lab.js page.css
                     handout.html handout.js handout.css)
    list(TRANSFORM page_sources PREPEND app/web/)
    file(GLOB gallery_pictures RELATIVE ${CMAKE_SOURCE_DIR} CONFIGURE_DEPENDS
         ${CMAKE_SOURCE_DIR}/docs/gallery/type_*.png ${CMAKE_SOURCE_DIR}/docs/gallery/cubes_type_*.png)
    set(page_files)
    foreach(page_source ${page_sources} docs/rendering_types.json docs/lab_steps.json ${gallery_pictures})
        string(REGEX REPLACE "^(app/web|docs)/" "" page_file ${page_source})
        add_custom_command(
            OUTPUT ${directory}/${page_file}
            COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/${page_source} ${directory}/${page_file}
            DEPENDS ${CMAKE_SOURCE_DIR}/${page_source}
            VERBATIM)
        list(APPEND page_files ${directory}/${page_file})
    endforeach()
    add_custom_command(
        OUTPUT ${directory}/editor.js
        COMMAND ${CMAKE_COMMAND} -E copy ${BRIGHTVALE_EDITOR_BUILD}/editor.js ${directory}/editor.js
        DEPENDS ${BRIGHTVALE_EDITOR_BUILD}/editor.js
        VERBATIM)
    list(APPEND page_files ${directory}/editor.js)
    # The page's licence and the notices of what it bundles (stb_image, emscripten's libraries, CodeMirror).
    foreach(notice LICENSE THIRD-PARTY-NOTICES)
        add_custom_command(
            OUTPUT ${directory}/${notice}.txt
            COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/${notice} ${directory}/${notice}.txt
            DEPENDS ${CMAKE_SOURCE_DIR}/${notice}
            VERBATIM)
        list(APPEND page_files ${directory}/${notice}.txt)
    endforeach()
    add_custom_target(${target}_files ALL DEPENDS ${page_files})
    add_dependencies(${target}_files shader_viewer)
endfunction()

# The page learners receive.
set(BRIGHTVALE_RUN_DIR ${CMAKE_BINARY_DIR}/run)
add_page(Brightvale_Lighting_Maps ${BRIGHTVALE_RUN_DIR})

# The page the web tests load: the same program and shell, plus the hooks they drive from the harness (a
# frozen scene clock, and the file system to take files out of the bundle or put others in).
add_page(Brightvale_Lighting_Maps_test_page ${CMAKE_BINARY_DIR}/test-page
    SOURCES tests/web/page_hooks.cpp
)
