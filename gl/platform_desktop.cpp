// The desktop's GL: OpenGL 3.3 core through GLAD's GL loader.
#include "gl/platform.hpp"

#include <GLFW/glfw3.h>

#include <algorithm>
#include <cstdlib>
#include <utility>

#if defined(BRIGHTVALE_X11)
#include <X11/Xlib.h>
#include <X11/Xutil.h>

// GLFW's native access (glfw3native.h would also want the RandR headers).
extern "C" Display* glfwGetX11Display(void);
extern "C" Window glfwGetX11Window(GLFWwindow* window);
#endif

namespace {

// The version of the context the driver makes when nothing is asked of it: major and minor, 0 if it makes
// none.
std::pair<int, int> offeredGlVersion() {
    glfwDefaultWindowHints();
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    GLFWwindow* probe = glfwCreateWindow(1, 1, "", nullptr, nullptr);
    if (probe == nullptr) {
        return {0, 0};
    }
    const std::pair<int, int> version = {glfwGetWindowAttrib(probe, GLFW_CONTEXT_VERSION_MAJOR),
                                         glfwGetWindowAttrib(probe, GLFW_CONTEXT_VERSION_MINOR)};
    glfwDestroyWindow(probe);
    return version;
}

int boundWidth = 0;
int boundHeight = 0;

void undoOversizeResize(GLFWwindow* window, int width, int height) {
    if (width > boundWidth || height > boundHeight) {
        glfwSetWindowSize(window, std::min(width, boundWidth), std::min(height, boundHeight));
    }
}

// With no window manager, nothing stands between another client's XResizeWindow and the window, and the
// resize reaches the driver at its next draw, before any event could undo it. ResizeRedirect hands such a
// resize to the window's owner instead, and GLFW lets it go: the window keeps its size. Under a window
// manager, which resizes windows itself (maximising), it enforces the size limits instead.
void refuseResizesByOtherClients(GLFWwindow* window) {
#if defined(BRIGHTVALE_X11)
    Display* display = glfwGetX11Display();
    if (display == nullptr) {
        return;
    }
    const Atom managerCheck = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
    if (managerCheck != None) {
        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long left = 0;
        unsigned char* value = nullptr;
        XGetWindowProperty(display, DefaultRootWindow(display), managerCheck, 0, 1, False, AnyPropertyType,
                           &type, &format, &count, &left, &value);
        if (value != nullptr) {
            XFree(value);
        }
        if (type != None) {
            return;
        }
    }
    const Window native = glfwGetX11Window(window);
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display, native, &attributes) != 0) {
        XSelectInput(display, native, attributes.your_event_mask | ResizeRedirectMask);
        XFlush(display);
    }
#else
    (void)window;
#endif
}

} // namespace

void chooseWindowingPlatform() {
#if GLFW_VERSION_MAJOR > 3 || (GLFW_VERSION_MAJOR == 3 && GLFW_VERSION_MINOR >= 4)
    // GLFW 3.4 tries Wayland first, and libwayland complains on standard error where it finds none.
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if ((wayland == nullptr || *wayland == '\0') && glfwPlatformSupported(GLFW_PLATFORM_X11)) {
        glfwInitHint(GLFW_PLATFORM, GLFW_PLATFORM_X11);
    }
#endif
}

std::string windowingFailureReason() {
    const char* description = nullptr;
    const int code = glfwGetError(&description);
    if (code == GLFW_VERSION_UNAVAILABLE) {
        const auto [major, minor] = offeredGlVersion();
        if (major > 0 && std::make_pair(major, minor) < std::make_pair(3, 3)) {
            return "the driver offers OpenGL " + std::to_string(major) + "." + std::to_string(minor) +
                   "; this program needs 3.3 core";
        }
    }
    if (code == GLFW_NO_ERROR || description == nullptr) {
        return "the window could not be made";
    }
    return std::string("the window could not be made: ") + description;
}

void boundWindowSize(GLFWwindow* window, int leastWidth, int leastHeight) {
    boundWidth = leastWidth;
    boundHeight = leastHeight;
    int count = 0;
    GLFWmonitor** monitors = glfwGetMonitors(&count);
    for (int i = 0; i < count; ++i) {
        if (const GLFWvidmode* mode = glfwGetVideoMode(monitors[i])) {
            boundWidth = std::max(boundWidth, mode->width);
            boundHeight = std::max(boundHeight, mode->height);
        }
    }
    glfwSetWindowSizeLimits(window, GLFW_DONT_CARE, GLFW_DONT_CARE, boundWidth, boundHeight);
    // For a window manager that does not hold to the limits.
    glfwSetWindowSizeCallback(window, undoOversizeResize);
    refuseResizesByOtherClients(window);
}

int loadGlEntryPoints() {
    return gladLoadGL(glfwGetProcAddress);
}

// Mesa's shader cache knows a compiled text by its characters alone, not by its stage: a text that once
// compiled as a fragment shader and is then given as the vertex shader (the files swapped, or one copied
// over the other) is taken as compiled, and the link then crashes on it. Each stage's text ends in a line
// end of its own, so no text of one stage is ever the text of the other; a trailing line end moves no
// position in a log.
std::string shaderTextForPlatform(GLenum stage, const std::string& text) {
    return text + (stage == GL_VERTEX_SHADER ? "\n" : "\r");
}

MeshIndices fillMeshIndices(const GLuint* triangles, GLsizei count) {
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(sizeof(GLuint)) * count, triangles,
                 GL_STATIC_DRAW);
    return {count, 0};
}

void uploadTexture(const DecodedImage& image) {
    const GLenum formats[4] = {GL_RED, GL_RG, GL_RGB, GL_RGBA};
    const GLenum format = image.channels >= 1 && image.channels <= 4 ? formats[image.channels - 1] : GL_RGB;
    // The decoder packs rows tightly; with the default alignment of 4, a row whose byte width is not a
    // multiple of 4 would be read skewed, so the upload reads byte-aligned rows and then restores it.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(format), image.width, image.height, 0, format,
                 GL_UNSIGNED_BYTE, image.pixels);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // GL_RED and GL_RG sample as (r, 0, 0, 1) and (r, g, 0, 1); the swizzle puts the grey in every colour.
    if (image.channels == 1) {
        const GLint grey[4] = {GL_RED, GL_RED, GL_RED, GL_ONE};
        glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, grey);
    } else if (image.channels == 2) {
        const GLint greyAlpha[4] = {GL_RED, GL_RED, GL_RED, GL_GREEN};
        glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, greyAlpha);
    }
}

void setFillMode(bool lines) {
    glPolygonMode(GL_FRONT_AND_BACK, lines ? GL_LINE : GL_FILL);
}

void drawMesh(const MeshIndices& indices) {
    glDrawElements(GL_TRIANGLES, indices.triangleCount, GL_UNSIGNED_INT, nullptr);
}
