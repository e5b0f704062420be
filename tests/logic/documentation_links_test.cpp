// The documents a newcomer reads (README.md, CONTRIBUTING.md, docs/*.md): every relative link leads to a
// file that exists, and to one of its headings when it names one; the README links every docs file; and its
// first screen holds the two commands, first, and a picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "tests/support/case_label.hpp"
#include "tests/support/scratch_directory.hpp"
#include "tests/support/stdout_capture.hpp"
#include "tests/support/text_file.hpp"

namespace {

namespace fs = std::filesystem;

// The text with its fenced blocks blanked out, lines kept: what they hold is code, not links or headings.
std::string withoutFencedBlocks(const std::string& text) {
    std::string prose;
    bool fenced = false;
    for (const std::string& line : splitLines(text)) {
        if (line.rfind("```", 0) == 0) {
            fenced = !fenced;
        } else if (!fenced) {
            prose += line;
        }
        prose += '\n';
    }
    return prose;
}

// The text with its code spans blanked out too: a link written in one is shown, not followed.
std::string withoutCode(const std::string& text) {
    std::string prose = withoutFencedBlocks(text);
    bool inSpan = false;
    for (char& c : prose) {
        if (c == '`') {
            inSpan = !inSpan;
            c = ' ';
        } else if (c == '\n') {
            inSpan = false;
        } else if (inSpan) {
            c = ' ';
        }
    }
    return prose;
}

// A heading's anchor as GitHub makes it: lower case, spaces as hyphens, punctuation dropped. Characters
// beyond ASCII (×, –) are dropped too, as GitHub does for symbols; it would keep an accented letter.
std::string anchorOf(const std::string& heading) {
    std::string anchor;
    for (unsigned char c : heading) {
        if (std::isalnum(c) != 0 || c == '-' || c == '_') {
            anchor += static_cast<char>(std::tolower(c));
        } else if (c == ' ') {
            anchor += '-';
        }
    }
    return anchor;
}

// The anchors of a document's headings; a repeated heading's anchor gets -1, -2, ... as on GitHub.
std::set<std::string> anchorsOf(const std::string& text) {
    const std::regex heading(R"(^#{1,6} +(.*?)[ #]*$)");
    std::map<std::string, int> seen;
    std::set<std::string> anchors;
    for (const std::string& line : splitLines(withoutFencedBlocks(text))) {
        std::smatch match;
        if (std::regex_match(line, match, heading)) {
            const std::string anchor = anchorOf(match[1]);
            const int repeats = seen[anchor]++;
            anchors.insert(repeats == 0 ? anchor : anchor + "-" + std::to_string(repeats));
        }
    }
    return anchors;
}

struct Link {
    int line;
    std::string target;
};

// The targets of the document's links and images, [text](target) and ![text](target), outside code.
std::vector<Link> linksOf(const std::string& text) {
    const std::string prose = withoutCode(text);
    const std::regex link(R"(\]\(([^()\s]*)\))");
    std::vector<Link> links;
    for (auto it = std::sregex_iterator(prose.begin(), prose.end(), link); it != std::sregex_iterator();
         ++it) {
        const auto at = prose.begin() + it->position();
        links.push_back({1 + static_cast<int>(std::count(prose.begin(), at, '\n')), (*it)[1]});
    }
    return links;
}

// Every link of the document at `path` that leads nowhere, one line each ("README.md:12: ..."), its path
// said relative to `root`.
std::vector<std::string> linkFaults(const fs::path& root, const fs::path& path) {
    const std::string text = readTextFile(path.string());
    const std::string where = fs::relative(path, root).generic_string() + ":";
    std::vector<std::string> faults;
    for (const Link& link : linksOf(text)) {
        const std::string at = where + std::to_string(link.line) + ": " + link.target;
        if (link.target.find("://") != std::string::npos || link.target.rfind("mailto:", 0) == 0) {
            continue;
        }
        if (link.target.empty() || link.target[0] == '/') {
            faults.push_back(at + " is not a path relative to the document");
            continue;
        }
        const std::size_t hash = link.target.find('#');
        const std::string file = link.target.substr(0, hash);
        const fs::path target = file.empty() ? path : path.parent_path() / file;
        if (!fs::exists(target)) {
            faults.push_back(at + " leads to no file");
            continue;
        }
        if (hash == std::string::npos) {
            continue;
        }
        const std::string anchor = link.target.substr(hash + 1);
        if (anchorsOf(readTextFile(target.string())).count(anchor) == 0) {
            faults.push_back(at + " names no heading of " + fs::relative(target, root).generic_string());
        }
    }
    return faults;
}

const fs::path sourceDir = BRIGHTVALE_SOURCE_DIR;

std::vector<fs::path> docsFiles() {
    std::vector<fs::path> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(sourceDir / "docs")) {
        if (entry.path().extension() == ".md") {
            files.push_back(entry.path());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

struct LinkCase {
    std::string label;
    std::string document; // written as docs/page.md, beside docs/other.md and README.md
    std::vector<std::string> faults;
};

void PrintTo(const LinkCase& linkCase, std::ostream* out) {
    *out << linkCase.label;
}

class LinkChecker : public ::testing::TestWithParam<LinkCase> {};

// The document the cases link to.
const std::string other = "# Other\n\n"
                          "## Debian 12 and 13\n\n"
                          "## Size (8192 × 8192)\n\n"
                          "## Notes\n\n"
                          "## Notes\n\n"
                          "## The `Run` record\n\n"
                          "```sh\n"
                          "# not a heading\n"
                          "```\n";

} // namespace

TEST_P(LinkChecker, FindsEachLinkThatLeadsNowhere) {
    const ScratchDirectory scratch("documentation_links");
    scratch.write("README.md", "# Read me\n");
    scratch.write("docs/other.md", other);
    scratch.write("docs/picture.png", "");
    const std::string page = scratch.write("docs/page.md", GetParam().document);
    EXPECT_EQ(linkFaults(scratch.path(), page), GetParam().faults);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LinkChecker,
    ::testing::Values(
        LinkCase{"FileBeside", "See [other](other.md) and ![a picture](picture.png).\n", {}},
        LinkCase{
            "FileMissing", "Text.\nSee [gone](gone.md).\n", {"docs/page.md:2: gone.md leads to no file"}},
        LinkCase{"UpOutOfDocs", "Back to the [README](../README.md).\n", {}},
        LinkCase{"UpToAMissingFile",
                 "[x](../CONTRIBUTING.md)\n",
                 {"docs/page.md:1: ../CONTRIBUTING.md leads to no file"}},
        LinkCase{"AnchorOfAHeading",
                 "[Debian](other.md#debian-12-and-13), [size](other.md#size-8192--8192)\n",
                 {}},
        LinkCase{"AnchorOfNoHeading",
                 "[Debian](other.md#debian-12)\n",
                 {"docs/page.md:1: other.md#debian-12 names no heading of docs/other.md"}},
        LinkCase{"RepeatedHeading", "[first](other.md#notes), [second](other.md#notes-1)\n", {}},
        LinkCase{"HeadingWithCode", "[run](other.md#the-run-record)\n", {}},
        LinkCase{"HeadingInAFencedBlockIsNone",
                 "[x](other.md#not-a-heading)\n",
                 {"docs/page.md:1: other.md#not-a-heading names no heading of docs/other.md"}},
        LinkCase{"AnchorInTheSameDocument", "# Page\n\n## Two words\n\n[up](#two-words)\n", {}},
        LinkCase{"AnchorMissingInTheSameDocument",
                 "# Page\n\n[up](#two-words)\n",
                 {"docs/page.md:3: #two-words names no heading of docs/page.md"}},
        LinkCase{"PictureWithAltTextOverTwoLines",
                 "![A picture whose text\ngoes on](gone.png)\n",
                 {"docs/page.md:2: gone.png leads to no file"}},
        LinkCase{"CodeSpanIsNoLink", "Write `[x](gone.md)` for a link.\n", {}},
        LinkCase{"FencedBlockIsNoLink", "```md\n[x](gone.md)\n```\n", {}},
        LinkCase{"WebAddressIsNotChecked", "[GLFW](https://www.glfw.org/docs/latest/)\n", {}},
        LinkCase{"AbsolutePath",
                 "[x](/srv/docs/other.md)\n",
                 {"docs/page.md:1: /srv/docs/other.md is not a path relative to the document"}}),
    CaseLabel());

TEST(DocumentationLinks, EveryRelativeLinkLeadsToAFileAndItsHeading) {
    std::vector<fs::path> documents = {sourceDir / "README.md", sourceDir / "CONTRIBUTING.md"};
    for (const fs::path& file : docsFiles()) {
        documents.push_back(file);
    }
    for (const fs::path& document : documents) {
        ASSERT_TRUE(fs::exists(document)) << document;
        for (const std::string& fault : linkFaults(sourceDir, document)) {
            ADD_FAILURE() << fault;
        }
    }
}

// What moved out of the README stays one link away from it.
TEST(DocumentationLinks, TheReadmeLinksEveryDocsFile) {
    std::set<std::string> linked;
    for (const Link& link : linksOf(readTextFile((sourceDir / "README.md").string()))) {
        linked.insert(link.target.substr(0, link.target.find('#')));
    }
    for (const fs::path& file : docsFiles()) {
        const std::string target = "docs/" + file.filename().string();
        EXPECT_EQ(linked.count(target), 1u) << "README.md has no link to " << target;
    }
}

// A newcomer's first screen: the title, then at once the block of the two commands, and a picture.
TEST(DocumentationLinks, TheReadmesFirstScreenHoldsTheTwoCommandsFirstAndAPicture) {
    const std::size_t screen = 40;
    std::vector<std::string> lines = splitLines(readTextFile((sourceDir / "README.md").string()));
    ASSERT_GT(lines.size(), 4u);
    lines.resize(std::min(lines.size(), screen));
    std::size_t next = 1;
    while (next < lines.size() && lines[next].empty()) {
        ++next;
    }
    EXPECT_EQ(lines[0].rfind("# ", 0), 0u) << "the README opens with its title";
    ASSERT_LT(next + 2, lines.size());
    EXPECT_EQ(lines[next].rfind("```", 0), 0u) << "the first thing after the title is the commands' block";
    EXPECT_EQ(lines[next + 1].rfind("scripts/run ", 0), 0u) << lines[next + 1];
    EXPECT_EQ(lines[next + 2].rfind("scripts/test ", 0), 0u) << lines[next + 2];
    std::string firstScreen;
    for (const std::string& line : lines) {
        firstScreen += line + '\n';
    }
    const std::regex picture(R"(!\[[^\]]*\]\(([^()\s]+\.(png|jpg))\))");
    std::smatch match;
    ASSERT_TRUE(std::regex_search(firstScreen, match, picture))
        << "no picture in the README's first " << screen << " lines";
    EXPECT_TRUE(fs::exists(sourceDir / std::string(match[1]))) << match[1];
}
