// Records GL calls by wrapping GLAD's function pointers, for tests where call order and arguments matter.
#include "tests/support/gl_recorder.hpp"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <type_traits>

namespace {

// Swaps GLAD's function pointers for wrappers that call the real function and then append its
// name, arguments and result to the active recorder. The constructor sets activeRecorder and
// installs one Hook per listed function; the destructor runs restorers to put the pointers back.
// Both variables are shared by all hooks, which is why only one recorder may exist at a time, and
// GL must be loaded before it is built.
GlRecorder* activeRecorder = nullptr;
// Put back by the recorder's destructor.
std::vector<std::function<void()>> restorers;

std::string text(float v) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.9g", static_cast<double>(v));
    return buffer;
}
std::string text(const char* s) {
    return s == nullptr ? "(null)" : s;
}
// Reads only the first string of the array, so a shader source passed in several pieces is
// recorded by its first piece.
std::string text(const GLchar* const* s) {
    return s == nullptr ? "(null)" : text(*s);
}
std::string text(const GLubyte* s) {
    return text(reinterpret_cast<const char*>(s));
}
std::string text(const void* p) {
    return std::to_string(reinterpret_cast<std::uintptr_t>(p));
}
std::string text(const GLfloat* p) {
    return text(static_cast<const void*>(p));
}
// Reads one integer, so an array of names is represented by its first element.
std::string text(const GLuint* p) {
    return p == nullptr ? "(null)" : std::to_string(*p);
}
std::string text(GLuint* p) {
    return text(static_cast<const GLuint*>(p));
}
std::string text(const GLint* p) {
    return p == nullptr ? "(null)" : std::to_string(*p);
}
std::string text(GLint* p) {
    return text(static_cast<const GLint*>(p));
}
// Output buffers are recorded by address. Without this overload a GLchar* would pick the const
// char* one, which reads the buffer as a terminated string.
std::string text(GLchar* p) {
    return text(static_cast<const void*>(p));
}

template <typename T>
std::enable_if_t<std::is_integral_v<T>, std::string> text(T v) {
    return std::to_string(v);
}

template <auto& Slot, typename F>
struct Hook;

// Slot is a reference to one particular pointer, so each hooked function gets its own
// instantiation, with its own original and name.
template <auto& Slot, typename R, typename... A>
struct Hook<Slot, R (*)(A...)> {
    static inline R (*original)(A...) = nullptr;
    static inline const char* name = nullptr;

    static void record(GlCall call, A... a) {
        call.name = name;
        (call.args.push_back(text(a)), ...);
        // Tests the signature, not the name; in installAll only glUniformMatrix4fv has it.
        // Argument 1 is the matrix count and argument 3 the values, so a count of 2 copies 32
        // floats.
        if constexpr (std::is_same_v<R (*)(A...), PFNGLUNIFORMMATRIX4FVPROC>) {
            const GLfloat* values = std::get<3>(std::tuple<A...>(a...));
            call.floats.assign(values, values + 16 * std::get<1>(std::tuple<A...>(a...)));
        }
        activeRecorder->calls_.push_back(std::move(call));
    }

    // Recorded after the call, so that output arguments hold what GL wrote.
    static R GLAD_API_PTR call(A... a) {
        GlCall recorded;
        if constexpr (std::is_void_v<R>) {
            original(a...);
            record(std::move(recorded), a...);
        } else {
            R result = original(a...);
            recorded.result = text(result);
            record(std::move(recorded), a...);
            return result;
        }
    }

    static void install(const char* functionName) {
        if (Slot == nullptr) {
            throw std::logic_error(std::string("GL is not loaded: no ") + functionName);
        }
        name = functionName;
        // Saved before the slot is overwritten, since call would otherwise end up calling itself.
        original = Slot;
        Slot = &call;
        restorers.push_back([] { Slot = original; });
    }
};

template <auto& Slot>
void install(const char* name) {
    // decltype(Slot) is a reference type here, which the Hook specialisation for plain function
    // pointers would not match.
    Hook<Slot, std::remove_reference_t<decltype(Slot)>>::install(name);
}

// The name is stringised before the macro expands it, and glad_ is pasted to reach the pointer itself.
#define RECORD(function) install<glad_##function>(#function)

// A GL function absent from this list still runs but leaves no record.
void installAll() {
    RECORD(glActiveTexture);
    RECORD(glAttachShader);
    RECORD(glBindBuffer);
    RECORD(glBindTexture);
    RECORD(glBindVertexArray);
    RECORD(glBufferData);
    RECORD(glClear);
    RECORD(glClearColor);
    RECORD(glCompileShader);
    RECORD(glCreateProgram);
    RECORD(glCreateShader);
    RECORD(glDeleteBuffers);
    RECORD(glDeleteShader);
    RECORD(glDeleteVertexArrays);
    RECORD(glDrawElements);
    RECORD(glEnable);
    RECORD(glEnableVertexAttribArray);
    RECORD(glGenBuffers);
    RECORD(glGenTextures);
    RECORD(glGenVertexArrays);
    RECORD(glGenerateMipmap);
    RECORD(glGetProgramInfoLog);
    RECORD(glGetProgramiv);
    RECORD(glGetShaderInfoLog);
    RECORD(glGetShaderiv);
    RECORD(glGetString);
    RECORD(glGetUniformLocation);
    RECORD(glLinkProgram);
    RECORD(glPixelStorei);
    RECORD(glPolygonMode);
    RECORD(glShaderSource);
    RECORD(glTexImage2D);
    RECORD(glTexParameteri);
    RECORD(glTexParameteriv);
    RECORD(glUniform1i);
    RECORD(glUniform3f);
    RECORD(glUniformMatrix4fv);
    RECORD(glUseProgram);
    RECORD(glVertexAttribPointer);
}

#undef RECORD

} // namespace

// Throws std::out_of_range for a missing argument and std::invalid_argument for text such as
// "(null)".
long long GlCall::intArg(std::size_t i) const {
    return std::stoll(args.at(i));
}

float GlCall::floatArg(std::size_t i) const {
    return std::stof(args.at(i));
}

GlRecorder::GlRecorder() {
    if (activeRecorder != nullptr) {
        throw std::logic_error("only one GlRecorder at a time");
    }
    // Set before the hooks go in, because record dereferences it on each hooked call.
    activeRecorder = this;
    installAll();
}

GlRecorder::~GlRecorder() {
    for (auto& restore : restorers) {
        restore();
    }
    restorers.clear();
    activeRecorder = nullptr;
}

std::vector<std::string> GlRecorder::names() const {
    std::vector<std::string> result;
    for (const GlCall& call : calls_) {
        result.push_back(call.name);
    }
    return result;
}

// Returns copies, so the result outlives a later clear(); it is empty when the function was not
// called.
std::vector<GlCall> GlRecorder::callsTo(const std::string& name) const {
    std::vector<GlCall> result;
    for (const GlCall& call : calls_) {
        if (call.name == name) {
            result.push_back(call);
        }
    }
    return result;
}

std::vector<std::string> sourcesPassed(const std::vector<GlCall>& calls) {
    std::vector<std::string> sources;
    for (const GlCall& call : calls) {
        if (call.name == "glShaderSource") {
            // Argument 2 of glShaderSource is the string array, after the shader and the count.
            sources.push_back(call.args.at(2));
        }
    }
    return sources;
}
