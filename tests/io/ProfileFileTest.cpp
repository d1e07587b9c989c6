// keys.ini: the profile file's one-entry reads and writes, and the key and rate entries read
// through io/KeysFile.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "io/KeysFile.h"
#include "io/ProfileFile.h"

namespace tessary {
namespace {

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void spill(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

class ProfileFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/tessary-ini-XXXXXX";
    dir_ = mkdtemp(name);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string path() const { return (dir_ / "keys.ini").string(); }
  std::filesystem::path dir_;
};

TEST_F(ProfileFileTest, WritesOneEntryAndKeepsEverythingElseByteForByte) {
  struct Case {
    const char* what;
    std::string before;
    const char* section;
    const char* value;
    std::string after;
  };
  const std::vector<Case> cases = {
      {"no file", "", "tencent", "K1", "[tencent]\nkey=K1\n"},
      {"value replaced, CRLF and comments kept, name spelled as in the file",
       "; my keys\r\n[Tencent]\r\nKEY = old\r\nother=1\r\n\r\n[baidu]\r\nkey=B\r\n", "tencent", "new",
       "; my keys\r\n[Tencent]\r\nKEY =new\r\nother=1\r\n\r\n[baidu]\r\nkey=B\r\n"},
      {"entry added after the section's last line, before blank lines", "[baidu]\nak=x\n\n[other]\nkey=o\n", "baidu",
       "B", "[baidu]\nak=x\nkey=B\n\n[other]\nkey=o\n"},
      {"section added at the end of a file without a final line break", "[other]\nx=1", "baidu", "B",
       "[other]\nx=1\n[baidu]\nkey=B\n"},
      {"a commented-out entry is not the entry", "[tencent]\n;key=old\n", "tencent", "K",
       "[tencent]\n;key=old\nkey=K\n"},
      {"empty value", "[tencent]\nkey=K\n", "tencent", "", "[tencent]\nkey=\n"},
      {"blanks at the ends survive by quoting", "", "tencent", " a b ", "[tencent]\nkey=\" a b \"\n"},
      {"a line break cannot smuggle in a section", "", "tencent", "K\n[baidu]\r\nkey=evil",
       "[tencent]\nkey=K[baidu]key=evil\n"},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(path());
    if (!c.before.empty()) spill(path(), c.before);
    ASSERT_TRUE(writeProfileString(path(), c.section, "key", c.value)) << c.what;
    EXPECT_EQ(slurp(path()), c.after) << c.what;
  }
}

TEST_F(ProfileFileTest, ReadsWhatWasWrittenExactly) {
  for (const char* value : {"plain", "with inner blanks", "  leading", "trailing  ", "\"quoted\"", "'single'", "a=b;c",
                            "", "\xd6\xd0\xce\xc4"}) {
    ASSERT_TRUE(writeProfileString(path(), "baidu", "key", value));
    EXPECT_EQ(readProfileString(path(), "baidu", "key"), std::optional<std::string>(value)) << value;
  }
  EXPECT_EQ(readProfileString(path(), "tencent", "key"), std::nullopt);
  EXPECT_EQ(readProfileString((dir_ / "missing.ini").string(), "baidu", "key"), std::nullopt);
}

TEST_F(ProfileFileTest, OnlyTheOwnerMayReadIt) {
  ASSERT_TRUE(writeProfileString(path(), "tencent", "key", "secret"));
  struct stat st {};
  ASSERT_EQ(stat(path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  int leftovers = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir_))
    leftovers += entry.path().filename() != "keys.ini";
  EXPECT_EQ(leftovers, 0) << "no temporary file stays behind";
}

TEST_F(ProfileFileTest, AFolderThatCannotBeWrittenFailsQuietly) {
  // /proc takes no new files, even from root.
  EXPECT_FALSE(writeProfileString("/proc/tessary-test/keys.ini", "tencent", "key", "K"));
  EXPECT_FALSE(writeProfileString("/proc/keys.ini", "tencent", "key", "K"));
  // A folder in place of the file: the write fails and the folder is untouched.
  std::filesystem::create_directory(path());
  EXPECT_FALSE(writeProfileString(path(), "tencent", "key", "K"));
  EXPECT_TRUE(std::filesystem::is_directory(path()));
}

TEST_F(ProfileFileTest, AKeysFileThatCannotBeReadSaysWhyAndIsNeverWrittenOver) {
  std::string utf16 = "\xFF\xFE";  // little-endian, as Windows Notepad saves "Unicode"
  for (char c : std::string("[tencent]\r\nkey=K\r\n")) utf16 += {c, '\0'};
  struct Case {
    const char* what;
    std::string bytes;  // empty: a folder in the file's place
    std::string reason;
  } cases[] = {
      {"a folder", "", "这是一个文件夹，不是文件"},
      {"saved as UTF-16 (Notepad's \"Unicode\")", utf16, "以UTF-16保存"},
      {"UTF-16 without its mark", utf16.substr(2), "有NUL字节"},
  };
  for (const Case& c : cases) {
    std::filesystem::remove_all(path());
    if (c.bytes.empty())
      std::filesystem::create_directory(path());
    else
      spill(path(), c.bytes);
    const std::string problem = keysFileProblem(path());
    EXPECT_TRUE(problem.starts_with("无法读取密钥文件“" + path() + "”（" + c.reason)) << c.what << ": " << problem;
    EXPECT_EQ(readKeyText(path(), KeySection::Tencent), "") << c.what;
    EXPECT_FALSE(writeKeyText(path(), KeySection::Baidu, "B")) << c.what;
    if (c.bytes.empty())
      EXPECT_TRUE(std::filesystem::is_directory(path())) << c.what;
    else
      EXPECT_EQ(slurp(path()), c.bytes) << c.what << ": the file was written over";
  }

  // No file holds no keys, which is no fault; nor is a file saved as UTF-8 with its mark, kept
  // as it was when an entry is written.
  std::filesystem::remove_all(path());
  EXPECT_EQ(keysFileProblem(path()), "");
  spill(path(), "\xEF\xBB\xBF[tencent]\r\nkey=K1\r\n");
  EXPECT_EQ(keysFileProblem(path()), "");
  EXPECT_EQ(readKeyText(path(), KeySection::Tencent), "K1");
  ASSERT_TRUE(writeKeyText(path(), KeySection::Tencent, "K2"));
  EXPECT_EQ(slurp(path()), "\xEF\xBB\xBF[tencent]\r\nkey=K2\r\n");

  // A key pasted with a NUL in it is written without it: the file stays readable.
  ASSERT_TRUE(writeKeyText(path(), KeySection::Tencent, std::string("K\0003", 3)));
  EXPECT_EQ(keysFileProblem(path()), "");
  EXPECT_EQ(readKeyText(path(), KeySection::Tencent), "K3");
}

TEST_F(ProfileFileTest, AKeysFileWithoutReadPermissionSaysSo) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads a file whatever its permissions say";
  spill(path(), "[tencent]\nkey=K\n");
  std::filesystem::permissions(path(), std::filesystem::perms::none);
  EXPECT_EQ(keysFileProblem(path()), "无法读取密钥文件“" + path() + "”（没有访问权限）");
  EXPECT_FALSE(writeKeyText(path(), KeySection::Baidu, "B"));
  std::filesystem::permissions(path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  EXPECT_EQ(slurp(path()), "[tencent]\nkey=K\n");
}

TEST_F(ProfileFileTest, KeysAndRatesReadAsTheWindowAndTheCommandLineUseThem) {
  // A quoted value, a second [tencent] section (only the first counts), a CR inside a line,
  // GBK text and rates that are no number above 0.
  spill(path(),
        "[tencent]\r\nkey = \" k1;k2 \"\r\nrate=12.5\r\n[baidu]\r\nkey=\xd6\xd0\rtail\r\nrate=0\r\n"
        "[tencent]\r\nkey=second\r\n[other]\r\nrate=x\r\n");
  EXPECT_EQ(readKeyText(path(), KeySection::Tencent), " k1;k2 ");
  EXPECT_EQ(readKeyText(path(), KeySection::Baidu), "中\rtail");
  EXPECT_EQ(readRate(path(), KeySection::Tencent), 12.5);
  EXPECT_EQ(readRate(path(), KeySection::Baidu), std::nullopt);
  EXPECT_EQ(readKeyText((dir_ / "missing.ini").string(), KeySection::Tencent), "");

  ASSERT_TRUE(writeKeyText(path(), KeySection::Baidu, "新"));
  EXPECT_NE(slurp(path()).find("key=\xd0\xc2\r\n"), std::string::npos) << "GBK text in the file";

  setenv("TESSARY_KEYS_INI", path().c_str(), 1);
  EXPECT_EQ(keysFilePath(), path());
  unsetenv("TESSARY_KEYS_INI");
  EXPECT_EQ(std::filesystem::path(keysFilePath()).filename(), "keys.ini");
}

TEST_F(ProfileFileTest, KeysLiveBesideAProgramInItsOwnFolderAndInTheUsersFolderForAnInstalledOne) {
  const std::string config = (dir_ / "config").string();
  const std::string home = (dir_ / "home").string();
  const std::string savedHome = std::getenv("HOME") ? std::getenv("HOME") : "";
  unsetenv("TESSARY_KEYS_INI");
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  EXPECT_EQ(keysFilePathFor(dir_), path()) << "a build or an unpacked copy keeps its own";
  for (const char* installed : {"/usr/bin", "/usr/local/bin"}) {
    SCOPED_TRACE(installed);
    EXPECT_EQ(keysFilePathFor(installed), config + "/tessary/keys.ini");
    setenv("XDG_CONFIG_HOME", "relative", 1);  // not an absolute path: passed over
    EXPECT_EQ(keysFilePathFor(installed), home + "/.config/tessary/keys.ini");
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  }
  unsetenv("XDG_CONFIG_HOME");

  // The user's folder is made by the first key written, and the file is the user's alone.
  const std::string user = home + "/.config/tessary/keys.ini";
  ASSERT_TRUE(writeKeyText(user, KeySection::Tencent, "K"));
  EXPECT_EQ(readKeyText(user, KeySection::Tencent), "K");
  struct stat st {};
  ASSERT_EQ(stat(user.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 077, 0u);
  setenv("HOME", savedHome.c_str(), 1);
}

}  // namespace
}  // namespace tessary
