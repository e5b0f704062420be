# The GL tests in one process with no display at all: every test that needs a context fails with the
# reason GLFW gave, and nothing crashes (no tear-down or destructor makes a GL call that set-up never
# reached).
# Unset here rather than through `cmake -E env`, which reports a crash of its child as exit status 1.
unset(ENV{DISPLAY})
unset(ENV{WAYLAND_DISPLAY})
execute_process(COMMAND ${GL_TESTS} RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result STREQUAL "1")
    message(FATAL_ERROR "gl_tests without a display ended with '${result}', not 1 (tests failed):\n${output}")
endif()
foreach(expected "No OpenGL 3.3 core context" "\n  GLFW error 0x")
    string(FIND "${output}" "${expected}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "gl_tests without a display never said '${expected}':\n${output}")
    endif()
endforeach()
