// The shader pair's file names, which the program reads from its run directory (the working directory),
// and the benchmarks read and replace there too.
#pragma once

constexpr const char* vertexShaderFile = "Brightvale_Lighting_Maps_shader.vs";
constexpr const char* fragmentShaderFile = "Brightvale_Lighting_Maps_shader.fs";
