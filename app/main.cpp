// Brightvale Lighting Maps: an interactive lighting demonstrator.
#include "app/lifecycle.hpp"
#include "app/shader_check.hpp"
#include "app/standard_descriptors.hpp"

int main() {
    openClosedStandardDescriptors();
    // Before the windowing library starts: the check's worker is forked without a display or GL.
    startShaderCheck();
    return runApplication();
}
