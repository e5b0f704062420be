// Records GL calls by wrapping GLAD's function pointers, for tests where call order and arguments matter.
#pragma once

#include <glad/gl.h>

#include <string>
#include <vector>

struct GlCall {
    std::string name;
    // Each argument as text: integers and enums in decimal, floats with nine significant digits, C strings
    // as their text, output and input pointers to integers as the integer they point at (read after the
    // call), other pointers as their address (the byte offsets that GL takes through pointers).
    std::vector<std::string> args;
    // glUniformMatrix4fv: the sixteen floats passed.
    std::vector<float> floats;
    // The returned value, empty for void functions.
    std::string result;

    long long intArg(std::size_t i) const;
    float floatArg(std::size_t i) const;
};

// While alive, every GL function the program uses is recorded (and still executed).
class GlRecorder {
  public:
    GlRecorder();
    ~GlRecorder();
    GlRecorder(const GlRecorder&) = delete;
    GlRecorder& operator=(const GlRecorder&) = delete;

    const std::vector<GlCall>& calls() const { return calls_; }
    // The names alone, in call order.
    std::vector<std::string> names() const;
    // The calls of one function, in order.
    std::vector<GlCall> callsTo(const std::string& name) const;
    void clear() { calls_.clear(); }

    std::vector<GlCall> calls_;
};

// The shader texts handed to glShaderSource among the calls, in order.
std::vector<std::string> sourcesPassed(const std::vector<GlCall>& calls);
