// The checksum files of other tools are read, and the files this tool writes are accepted by
// them: sha1sum, md5sum, cksfv and rhash. Native only; a missing tool skips its case, except
// under CI, where it fails.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "checksum/format.h"
#include "tests/reference_digests.h"
#include "tests/test_bed.h"

namespace {

// Whether a peer tool is installed (the test script installs them all). A missing one is a
// failure under CI, where every peer must be checked, and a note elsewhere.
bool toolAvailable(const std::string& tool) {
    if (std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0) return true;
    if (runningUnderCi()) ADD_FAILURE() << tool << " is missing under CI: its checks would not run";
    else std::printf("[ peers ] %s is missing; its checks are left out\n", tool.c_str());
    return false;
}

// Runs a shell command in dir; returns its exit status and its output.
int runIn(const std::string& dir, const std::string& command, std::string* output = nullptr) {
    std::string full = "cd '" + dir + "' && " + command + " 2>&1";
    FILE* pipe = popen(full.c_str(), "r");
    if (pipe == nullptr) return -1;
    std::string text;
    char buffer[512];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
    int status = pclose(pipe);
    if (output != nullptr) *output = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// LF line ends become CR LF, the line end of this tool's formats.
std::string withCrLf(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n' && (out.empty() || out.back() != '\r')) out += '\r';
        out += c;
    }
    return out;
}

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    return s;
}

class ChecksumPeers : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/sorvik-peers-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        data_ = "The quick brown fox jumps over the lazy dog\n";
        for (int i = 0; i < 2000; ++i) data_ += static_cast<char>((i * 131 + 7) & 0xFF);
        writeFile(dir_ + "/" + name_, data_);
        digests_ = reference::digestTexts(data_, false);
    }
    void TearDown() override { runIn("/", "rm -rf '" + dir_ + "'"); }

    // Parses a checksum file of another tool and expects an entry for the input file.
    void expectReadBack(HashAlgorithm algorithm, const std::string& bytes, const std::string& digest) {
        ASSERT_GE(bytes.size(), kChecksumFileMinSize);
        ASSERT_LE(bytes.size(), kChecksumFileMaxSize);
        auto entry = parseChecksumFile(algorithm, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        ASSERT_TRUE(entry.has_value()) << bytes;
        EXPECT_TRUE(entryNameMatches(entry->fileName, u"report file.bin"));
        EXPECT_EQ(lower(entry->digestText), digest);
    }

    std::string dir_;
    std::string name_ = "report file.bin";
    std::string data_;
    reference::DigestTexts digests_;
};

TEST_F(ChecksumPeers, FilesOfOtherToolsAreRead) {
    if (toolAvailable("sha1sum") && toolAvailable("md5sum")) {
        std::string out;
        ASSERT_EQ(runIn(dir_, "sha1sum '" + name_ + "'", &out), 0);
        expectReadBack(HashAlgorithm::Sha1, withCrLf(out), digests_.sha1);
        ASSERT_EQ(runIn(dir_, "md5sum '" + name_ + "'", &out), 0);
        expectReadBack(HashAlgorithm::Md5, withCrLf(out), digests_.md5);
        // The binary-mode marker of both tools: digest, space, asterisk, name.
        ASSERT_EQ(runIn(dir_, "sha1sum -b '" + name_ + "'", &out), 0);
        expectReadBack(HashAlgorithm::Sha1, withCrLf(out), digests_.sha1);
    }
    if (toolAvailable("rhash")) {
        std::string out;
        ASSERT_EQ(runIn(dir_, "rhash --sfv '" + name_ + "'", &out), 0);
        expectReadBack(HashAlgorithm::Crc32, withCrLf(out), digests_.crc32);
        ASSERT_EQ(runIn(dir_, "rhash --sha1 '" + name_ + "'", &out), 0);
        expectReadBack(HashAlgorithm::Sha1, withCrLf(out), digests_.sha1);
    }
    if (toolAvailable("cksfv")) {
        std::string out;
        ASSERT_EQ(runIn(dir_, "cksfv '" + name_ + "'", &out), 0);
        expectReadBack(HashAlgorithm::Crc32, withCrLf(out), digests_.crc32);
    }
}

TEST_F(ChecksumPeers, FilesThisToolWritesPassTheOtherTools) {
    const std::u16string name = u"report file.bin";
    writeFile(dir_ + "/report.sha", formatChecksumFile(HashAlgorithm::Sha1, digests_.sha1, name));
    writeFile(dir_ + "/report.md5", formatChecksumFile(HashAlgorithm::Md5, digests_.md5, name));
    writeFile(dir_ + "/report.sfv", formatChecksumFile(HashAlgorithm::Crc32, digests_.crc32, name));
    std::string out;
    if (toolAvailable("sha1sum")) {
        EXPECT_EQ(runIn(dir_, "sha1sum -c report.sha", &out), 0) << out;
        EXPECT_EQ(runIn(dir_, "md5sum -c report.md5", &out), 0) << out;
    }
    if (toolAvailable("cksfv")) EXPECT_EQ(runIn(dir_, "cksfv -f report.sfv", &out), 0) << out;
    if (toolAvailable("rhash")) EXPECT_EQ(runIn(dir_, "rhash -c report.sfv", &out), 0) << out;

    // A damaged file is caught by the peers too, so the passes above mean something.
    std::string damaged = data_;
    damaged[100] ^= 1;
    writeFile(dir_ + "/" + name_, damaged);
    if (toolAvailable("sha1sum")) EXPECT_NE(runIn(dir_, "sha1sum -c report.sha", &out), 0);
    if (toolAvailable("cksfv")) EXPECT_NE(runIn(dir_, "cksfv -f report.sfv", &out), 0);
}

TEST_F(ChecksumPeers, UpperCaseAndNonAsciiNamesPass) {
    const std::string utf8Name = "\xE6\x8A\xA5\xE5\x91\x8A.txt";  // 报告.txt
    writeFile(dir_ + "/" + utf8Name, data_);
    writeFile(dir_ + "/cjk.sha", formatChecksumFile(HashAlgorithm::Sha1, digests_.sha1, u"\u62A5\u544A.txt"));
    std::string upper = digests_.md5;
    for (char& c : upper) c = static_cast<char>(c >= 'a' && c <= 'f' ? c - 32 : c);
    writeFile(dir_ + "/upper.md5", formatChecksumFile(HashAlgorithm::Md5, upper, u"report file.bin"));
    std::string out;
    if (toolAvailable("rhash")) {
        // rhash skips the byte-order mark that a non-ASCII name brings.
        EXPECT_EQ(runIn(dir_, "rhash -c cjk.sha", &out), 0) << out;
    }
    if (toolAvailable("md5sum")) EXPECT_EQ(runIn(dir_, "md5sum -c upper.md5", &out), 0) << out;
}

}  // namespace
