# Lays out the run directory as symbolic links to assets/ (cmake -P, with SOURCE_DIR and RUN_DIR): an edit
# through the link is an edit of the source. A regular file in the link's place (an older build's copy, or
# one an editor or tool wrote in place of the link) becomes a link again only when it equals its source;
# one that differs is a learner's edit, kept, with a line saying so.
file(GLOB_RECURSE assets RELATIVE ${SOURCE_DIR}/assets ${SOURCE_DIR}/assets/*)
foreach(asset ${assets})
    set(source ${SOURCE_DIR}/assets/${asset})
    set(link ${RUN_DIR}/${asset})
    if(IS_SYMLINK ${link})
        file(READ_SYMLINK ${link} target)
        if(target STREQUAL source)
            continue()
        endif()
    elseif(EXISTS ${link})
        file(SHA256 ${link} here)
        file(SHA256 ${source} there)
        if(NOT here STREQUAL there)
            message(WARNING "${link} differs from ${source} and is kept: it is not the source file, so copy "
                            "your change to assets/${asset}, or delete the file to have the link back")
            continue()
        endif()
    endif()
    get_filename_component(directory ${link} DIRECTORY)
    file(MAKE_DIRECTORY ${directory})
    file(REMOVE ${link})
    file(CREATE_LINK ${source} ${link} SYMBOLIC)
endforeach()
