// What the shader reader hands on from a file (a byte-order mark dropped, every other byte kept), and what
// it says on standard error about a file it cannot read: the file and the folder it was looked for in.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "gl/shader_program.hpp"
#include "tests/support/case_label.hpp"
#include "tests/support/scoped_working_directory.hpp"
#include "tests/support/scratch_directory.hpp"
#include "tests/support/stdout_capture.hpp"
#include "tests/support/stream_failure.hpp"

namespace {

// The three bytes of the UTF-8 byte-order mark. They are held as a std::string so that the table
// below can join them to literals with +.
const std::string mark = "\xEF\xBB\xBF";
const std::string vertexText = "#version 330 core\nvoid main() {}\n";

// One row of the table: the bytes written to disk and the source text expected back from them.
struct FileText {
    // Becomes part of the test's name, so it must be unique in the table and hold only letters,
    // digits and underscores, or GoogleTest refuses it.
    const char* label;
    std::string inFile;
    std::string read;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of FileText.
void PrintTo(const FileText& c, std::ostream* out) {
    *out << c.label;
}

// The rows use mark and vertexText, which must stay defined above: globals of one source file are
// initialised from top to bottom. The UTF-16 rows pass a length of 6 because their text contains
// null bytes, and a string built from the bare literal would stop at the first one.
const FileText fileTexts[] = {
    {"NoMark", vertexText, vertexText},
    {"MarkBeforeTheText", mark + vertexText, vertexText},
    {"MarkAlone", mark, ""},
    {"MarkWithCrLfLines", mark + "#version 330 core\r\nvoid main() {}\r\n",
     "#version 330 core\r\nvoid main() {}\r\n"},
    // Only the one mark that an editor writes: a second is the text's own.
    {"TwoMarks", mark + mark + vertexText, mark + vertexText},
    {"MarkAfterTheFirstByte", " " + mark + vertexText, " " + mark + vertexText},
    {"MarkInAComment", "// caf\xC3\xA9 " + mark + "\n" + vertexText,
     "// caf\xC3\xA9 " + mark + "\n" + vertexText},
    {"FirstTwoBytesOfAMark", "\xEF\xBB" + vertexText, "\xEF\xBB" + vertexText},
    {"Utf16LittleEndianMark", std::string("\xFF\xFE#\0v\0", 6), std::string("\xFF\xFE#\0v\0", 6)},
    {"Utf16BigEndianMark", std::string("\xFE\xFF\0#\0v", 6), std::string("\xFE\xFF\0#\0v", 6)},
};

class ShaderFileText : public testing::TestWithParam<FileText> {
  protected:
    // GoogleTest builds a new fixture for each test, so each case writes its files into a fresh
    // directory.
    ScratchDirectory directory_{"brightvale-shader-text"};
};

TEST_P(ShaderFileText, ReachesTheSourceWithoutALeadingByteOrderMarkInEitherPlace) {
    const FileText& c = GetParam();
    const std::string plain = directory_.write("plain.glsl", vertexText);
    const std::string odd = directory_.write("odd.glsl", c.inFile);
    // Each case is read twice, with the odd file in either place, so both files of the pair are
    // held to the same rule.
    for (const bool inVertexPlace : {true, false}) {
        SCOPED_TRACE(inVertexPlace ? "as the vertex file" : "as the fragment file");
        // Only one stdout capture may run at a time, so this one lives inside the loop and has
        // ended before the next pass begins another.
        StdoutCapture capture;
        const ShaderSources sources = inVertexPlace ? readShaderSources(odd.c_str(), plain.c_str())
                                                    : readShaderSources(plain.c_str(), odd.c_str());
        // Taking the text first ends the capture, so the failure messages of the checks below
        // reach the real output.
        EXPECT_EQ(capture.text(), "");
        EXPECT_EQ(inVertexPlace ? sources.vertex : sources.fragment, c.read);
        // The plain partner must come back unchanged, which also shows that the two texts were not
        // swapped.
        EXPECT_EQ(inVertexPlace ? sources.fragment : sources.vertex, vertexText);
    }
}

INSTANTIATE_TEST_SUITE_P(Files, ShaderFileText, testing::ValuesIn(fileTexts), CaseLabel());

struct Unreadable {
    const char* label;
    bool vertexPresent;
    bool fragmentPresent;
    // The file name that the line on standard error must quote.
    const char* named;
};

void PrintTo(const Unreadable& c, std::ostream* out) {
    *out << c.label;
}

const Unreadable unreadables[] = {
    {"VertexFileMissing", false, true, "pair.vs"},
    {"FragmentFileMissing", true, false, "pair.fs"},
    // The vertex file fails first, and the fragment file is not looked for.
    {"BothMissing", false, false, "pair.vs"},
};

class UnreadableShaderFile : public testing::TestWithParam<Unreadable> {
  protected:
    ScratchDirectory directory_{"brightvale-shader-text"};
};

// The folder is the one a learner may have started in: spaces and letters beyond ASCII, whole, in UTF-8.
TEST_P(UnreadableShaderFile, KeepsTheStdoutLineAndNamesTheFileAndTheFolderOnStderr) {
    const Unreadable& c = GetParam();
    const std::string folder = u8"Zo\u00eb D\u00e9mo \u5b66\u751f";
    // u8path reads the bytes as UTF-8 whatever narrow encoding the platform uses for paths.
    const std::filesystem::path where = directory_.path() / std::filesystem::u8path(folder);
    std::filesystem::create_directories(where);
    if (c.vertexPresent) {
        // The temporary stream closes at the end of the statement, so the text is on disk before
        // the reader opens the file.
        std::ofstream(where / "pair.vs", std::ios::binary) << vertexText;
    }
    if (c.fragmentPresent) {
        std::ofstream(where / "pair.fs", std::ios::binary) << vertexText;
    }
    // As a local it is destroyed before the fixture's directory_, so the process has left the
    // folder by the time the folder is removed.
    const ScopedWorkingDirectory inside(where);

    testing::internal::CaptureStderr();
    StdoutCapture capture;
    const ShaderSources sources = readShaderSources("pair.vs", "pair.fs");
    EXPECT_EQ(capture.text(), "ERROR::SHADER::FILE_NOT_SUCCESSFULLY_READ: " + streamFailureText() + "\n");
    const std::string errors = testing::internal::GetCapturedStderr();
    // Both texts are empty even when one of the two files could be read.
    EXPECT_EQ(sources.vertex, "");
    EXPECT_EQ(sources.fragment, "");

    const std::vector<std::string> lines = splitLines(errors);
    // An ASSERT, since the checks below index lines[0].
    ASSERT_EQ(lines.size(), 1u) << errors;
    EXPECT_NE(lines[0].find(std::string("\"") + c.named + "\""), std::string::npos) << lines[0];
    // The expected folder is asked of the system rather than taken from where, as a temporary
    // directory reached through a symbolic link can be spelled differently.
    EXPECT_NE(lines[0].find("\"" + std::filesystem::current_path().u8string() + "\""), std::string::npos)
        << lines[0];
    EXPECT_NE(lines[0].find(folder), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("start the program from the folder that holds its shader pair and resources/"),
              std::string::npos)
        << lines[0];
}

INSTANTIATE_TEST_SUITE_P(Files, UnreadableShaderFile, testing::ValuesIn(unreadables), CaseLabel());

TEST(ReadableShaderPair, SaysNothingOnStderr) {
    const ScratchDirectory directory("brightvale-shader-text");
    // The vertex file starts with a mark, so dropping one must be as silent as reading a plain
    // file.
    const std::string vertexPath = directory.write("pair.vs", mark + vertexText);
    const std::string fragmentPath = directory.write("pair.fs", vertexText);
    testing::internal::CaptureStderr();
    StdoutCapture capture;
    readShaderSources(vertexPath.c_str(), fragmentPath.c_str());
    EXPECT_EQ(capture.text(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

} // namespace
