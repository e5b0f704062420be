// The real program over shader files as a user leaves them: saved with a byte-order mark, which builds and
// draws as the file without one, and missing, which keeps its standard-output lines and says on standard
// error which file was looked for in which folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/shader_files.hpp"
#include "tests/e2e/program_session.hpp"
#include "tests/support/case_label.hpp"
#include "tests/support/stdout_capture.hpp"
#include "tests/support/stream_failure.hpp"

using namespace e2e;
namespace fs = std::filesystem;

namespace {

const std::string byteOrderMark = "\xEF\xBB\xBF";

// A pair that draws every object in the same place of the window, unmoved by the clock and the camera, in
// its normal's and its object's colours: two runs of it show the same picture, whenever they are taken.
// Mirrored in x, since the squares face -z (front faces are counter-clockwise in the window).
const std::string stillVertex = R"(#version 330 core
layout (location = 0) in vec3 aPosition;
layout (location = 3) in vec3 aNormal;
out vec3 normal;
void main()
{
    normal = aNormal;
    gl_Position = vec4(-aPosition.x * 0.8, aPosition.y * 0.8, aPosition.z * 0.1, 1.0);
}
)";
const std::string stillFragment = R"(#version 330 core
in vec3 normal;
out vec4 fragColour;
uniform int objectType;
void main()
{
    fragColour = vec4(normal * 0.25 + 0.5, 1.0) * (0.5 + float(objectType) / 24.0);
}
)";

std::string fileText(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

void writeFile(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// The run directory's files in a folder of a test's own, the shader pair as given.
void layOut(const fs::path& to, const std::string& vertex, const std::string& fragment) {
    fs::copy(runDirectory() + "/resources", to / "resources", fs::copy_options::recursive);
    writeFile(to / vertexShaderFile, vertex);
    writeFile(to / fragmentShaderFile, fragment);
}

struct FinishedRun {
    std::string output;
    Picture picture;
};

// Starts the program in the folder, takes its picture once input has been handled (the frames are up), ends
// it with Escape.
FinishedRun runIn(const fs::path& directory) {
    SessionOptions options;
    options.workingDirectory = directory.string();
    ProgramSession session(options);
    session.waitUntilRunning();
    session.waitForHandledInput();
    FinishedRun run{session.startupOutput(), session.screenshot()};
    EXPECT_EQ(session.quit().describe(), "exit status 0");
    return run;
}

} // namespace

TEST(ShaderFileWithAByteOrderMark, DrawsAsTheFileWithoutOne) {
    const ScratchDirectory plain("brightvale-e2e-mark");
    const ScratchDirectory marked("brightvale-e2e-mark");
    layOut(plain.path(), stillVertex, stillFragment);
    layOut(marked.path(), byteOrderMark + stillVertex, byteOrderMark + stillFragment);

    const FinishedRun without = runIn(plain.path());
    const FinishedRun with = runIn(marked.path());
    EXPECT_EQ(splitLines(with.output).size(), 1u) << with.output;
    EXPECT_EQ(with.output, without.output);
    ASSERT_GT(without.picture.coverage(), 0.01) << "the still pair drew nothing to compare";
    ASSERT_EQ(with.picture.width(), without.picture.width());
    ASSERT_EQ(with.picture.height(), without.picture.height());
    long differing = 0;
    for (int y = 0; y < with.picture.height(); ++y) {
        for (int x = 0; x < with.picture.width(); ++x) {
            differing += with.picture.at(x, y) != without.picture.at(x, y);
        }
    }
    EXPECT_EQ(differing, 0);
}

// The shipped pair, as a Windows editor saves it: no compile report, and the scene drawn.
TEST(ShaderFileWithAByteOrderMark, ShippedPairBuildsAndDraws) {
    const ScratchDirectory marked("brightvale-e2e-mark");
    layOut(marked.path(), byteOrderMark + fileText(runDirectory() + "/" + vertexShaderFile),
           byteOrderMark + fileText(runDirectory() + "/" + fragmentShaderFile));
    const FinishedRun run = runIn(marked.path());
    EXPECT_EQ(splitLines(run.output).size(), 1u) << run.output;
    EXPECT_GT(run.picture.coverage(), 0.01);
}

namespace {

struct MissingFile {
    const char* label;
    const char* file;
};

void PrintTo(const MissingFile& c, std::ostream* out) {
    *out << c.label;
}

const MissingFile missingFiles[] = {
    {"VertexFile", vertexShaderFile},
    {"FragmentFile", fragmentShaderFile},
};

class MissingShaderFile : public testing::TestWithParam<MissingFile> {};

} // namespace

// In a folder whose name has spaces, as a learner's often has.
TEST_P(MissingShaderFile, KeepsItsLinesAndNamesTheFileAndTheFolderOnStandardError) {
    const ScratchDirectory scratch("brightvale e2e missing");
    const fs::path folder = scratch.path() / "My Lighting Demo";
    fs::create_directories(folder);
    layOut(folder, stillVertex, stillFragment);
    fs::remove(folder / GetParam().file);

    SessionOptions options;
    options.workingDirectory = folder.string();
    ProgramSession session(options);
    session.waitUntilRunning();
    EXPECT_TRUE(session.keepsDrawing());
    EXPECT_EQ(session.quit().describe(), "exit status 0");

    const std::vector<std::string> lines = splitLines(session.startupOutput());
    ASSERT_GE(lines.size(), 2u) << session.startupOutput();
    EXPECT_EQ(lines[1], "ERROR::SHADER::FILE_NOT_SUCCESSFULLY_READ: " + streamFailureText());
    for (const std::string& line : lines) {
        EXPECT_EQ(line.find(folder.string()), std::string::npos)
            << "standard output names the folder: " << line;
    }

    const std::vector<std::string> errors = splitLines(session.program().errors());
    ASSERT_EQ(errors.size(), 1u) << session.program().errors();
    EXPECT_NE(errors[0].find(std::string("\"") + GetParam().file + "\""), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find("\"" + fs::canonical(folder).string() + "\""), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find("start the program from the folder that holds its shader pair and resources/"),
              std::string::npos)
        << errors[0];
}

INSTANTIATE_TEST_SUITE_P(Files, MissingShaderFile, testing::ValuesIn(missingFiles), CaseLabel());
