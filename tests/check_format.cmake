# Fails when any C++ file of the project is not clang-format clean.
file(GLOB_RECURSE sources
    ${SOURCE_DIR}/gl/*.cpp ${SOURCE_DIR}/gl/*.hpp
    ${SOURCE_DIR}/app/*.cpp ${SOURCE_DIR}/app/*.hpp
    ${SOURCE_DIR}/scene/*.cpp ${SOURCE_DIR}/scene/*.hpp
    ${SOURCE_DIR}/render/*.cpp ${SOURCE_DIR}/render/*.hpp
    ${SOURCE_DIR}/input/*.cpp ${SOURCE_DIR}/input/*.hpp
    ${SOURCE_DIR}/tests/*.cpp ${SOURCE_DIR}/tests/*.hpp
    ${SOURCE_DIR}/bench/*.cpp ${SOURCE_DIR}/bench/*.hpp
    ${SOURCE_DIR}/tools/*.cpp ${SOURCE_DIR}/tools/*.hpp)
execute_process(COMMAND ${CLANG_FORMAT} --dry-run -Werror ${sources} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "Not clean for ${CLANG_FORMAT}: run clang-format-19 -i on the files above, in a form clang-format 14 leaves as it is too")
endif()
