// Sanitizer builds only: keeps the GL driver libraries loaded until the process ends.
//
// glfwTerminate closes the display, and the GL vendor library and Mesa's driver are then unloaded. What they
// keep until exit is still reported by LeakSanitizer, but with no module name left for a suppression to
// match. Loading them once more with RTLD_NODELETE keeps them resident, so tests/lsan.supp can name them.
#include <dlfcn.h>

namespace {

__attribute__((constructor)) void keepGlDriverLoaded() {
    const char* libraries[] = {"libGLX_mesa.so.0", "libGL.so.1", "libGLX.so.0", "libglapi.so.0",
                               "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so"};
    for (const char* library : libraries) {
        dlopen(library, RTLD_NOW | RTLD_NODELETE | RTLD_GLOBAL);
    }
}

} // namespace
