// The text that this standard library gives a failed open of a file stream with exceptions on: what the
// shader reader's failure line carries after its fixed prefix.
#pragma once

#include <fstream>
#include <string>

inline std::string streamFailureText() {
    std::ifstream stream;
    stream.exceptions(std::ifstream::failbit | std::ifstream::badbit);
    try {
        stream.open("/nonexistent-directory/missing.vs");
    } catch (const std::ios_base::failure& failure) {
        return failure.what();
    }
    return "";
}
