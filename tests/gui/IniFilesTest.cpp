// Settings files: reading as the private-profile functions read, writing straight to the file,
// and where the window program keeps its file.
#include "platform/IniFiles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class IniFilesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/vozodaz-ini-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder_ = pattern;
        file_ = folder_ + "/settings.ini";
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    void Write(const std::string& text) const { std::ofstream(file_, std::ios::binary) << text; }
    std::string Read() const {
        std::ifstream in(file_, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::string folder_;
    std::string file_;
};

TEST_F(IniFilesTest, ReadsValuesAsTheProfileFunctionsDo) {
    Write("; comment\n"
          "Key=outside any section\n"
          "[Other]\n"
          "Name=other section\n"
          "[ Main ]\r\n"
          "  NAME  =   padded value  \t\n"
          "Quoted=\"  kept blanks  \"\n"
          "Single='x'\n"
          "Half=\"open\n"
          "Empty=\n"
          "Twice=first\n"
          "twice=second\n"
          "Number=0x1F\n"
          "Word=abc\n"
          "Big=4294967296\n"
          "[Next]\n"
          "Later=next section\n");
    const TIniFile ini(file_);
    const struct {
        const char* section;
        const char* key;
        const char* expected;
    } cases[] = {
        {"main", "name", "padded value"},
        {"MAIN", "Quoted", "  kept blanks  "},
        {"Main", "Single", "x"},
        {"Main", "Half", "\"open"},
        {"Main", "Empty", ""},
        {"Main", "Twice", "first"},
        {"Main", "Later", "default"},
        {"Main", "Key", "default"},
        {"Other", "name", "other section"},
        {"Missing", "Name", "default"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ini.ReadString(c.section, c.key, "default"), c.expected)
            << c.section << "/" << c.key;

    EXPECT_EQ(ini.ReadInteger("Main", "Number", -1), 31);
    EXPECT_EQ(ini.ReadInteger("Main", "Word", -1), -1);
    EXPECT_EQ(ini.ReadInteger("Main", "Big", -1), -1);
    EXPECT_EQ(ini.ReadInteger("Main", "Empty", 7), 7);
    EXPECT_TRUE(ini.ReadBool("Main", "Number", false));
    EXPECT_TRUE(ini.ReadBool("Main", "Word", true));
    EXPECT_TRUE(ini.ReadBool("Main", "Missing", true));
    EXPECT_FALSE(ini.ReadBool("Main", "Word", false));

    EXPECT_EQ(TIniFile(folder_ + "/none.ini").ReadString("Main", "Name", "default"), "default");
}

TEST_F(IniFilesTest, LongValuesAreCutWithoutSplittingACharacter) {
    const std::string ascii(3000, 'a');
    // 1023 two-byte letters and one more: byte 2047 falls inside a character.
    std::string cyrillic;
    for (int i = 0; i < 1100; ++i)
        cyrillic += "я";
    Write("[S]\nA=" + ascii + "\nC=" + cyrillic + "\n");
    const TIniFile ini(file_);
    EXPECT_EQ(ini.ReadString("S", "A", ""), std::string(2047, 'a'));
    const std::string cut = ini.ReadString("S", "C", "");
    EXPECT_EQ(cut.size(), 2046u);
    EXPECT_EQ(cut, cyrillic.substr(0, 2046));
}

TEST_F(IniFilesTest, NewFileGetsTheKeysInWritingOrder) {
    TIniFile ini(file_);
    ini.WriteInteger("Sec", "Drive", -1);
    ini.WriteString("Sec", "Folder", "/музыка/диск");
    ini.WriteBool("Sec", "Flag", true);
    ini.WriteBool("Sec", "Other", false);
    EXPECT_EQ(Read(), "[Sec]\nDrive=-1\nFolder=/музыка/диск\nFlag=1\nOther=0\n");
    EXPECT_EQ(ini.ReadString("Sec", "Folder", ""), "/музыка/диск");
}

TEST_F(IniFilesTest, WritesKeepEveryOtherLine) {
    Write("; my settings\r\n"
          "[A]\r\n"
          "one=1\r\n"
          "\r\n"
          "[B]\r\n"
          "Two = 2\r\n"
          "three=3\r\n");
    TIniFile ini(file_);
    ini.WriteString("b", "TWO", "22");
    ini.WriteString("A", "four", "4");
    ini.WriteString("C", "five", "5");
    EXPECT_EQ(Read(), "; my settings\r\n"
                      "[A]\r\n"
                      "one=1\r\n"
                      "four=4\r\n"
                      "\r\n"
                      "[B]\r\n"
                      "Two=22\r\n"
                      "three=3\r\n"
                      "\r\n"
                      "[C]\r\n"
                      "five=5\r\n");
}

// A byte-order mark in front of the first section neither hides it from reads nor makes a write
// add the section again; the mark stays.
TEST_F(IniFilesTest, ByteOrderMarkIsReadPastAndKept) {
    Write("\xEF\xBB\xBF[A]\none=1\n");
    TIniFile ini(file_);
    EXPECT_EQ(ini.ReadString("A", "one", "none"), "1");
    ini.WriteString("A", "one", "2");
    EXPECT_EQ(Read(), "\xEF\xBB\xBF[A]\none=2\n");
}

// Every line keeps its own end through a write: a key that has its value already leaves the file
// as it was, a changed key changes that line alone, and added lines end as the first line does.
TEST_F(IniFilesTest, EachLineKeepsItsOwnEnd) {
    const std::string crlf = "[A]\r\none=1\r\ntwo=2\r\n";
    const std::string mixed = "; mixed\r\n[A]\none=1\r\n\n[B]\ntwo=2";
    const std::string lfFirst = "[A]\none=1\r\ntwo=2\n";
    const struct {
        const std::string& file;
        const char* section;
        const char* key;
        const char* value;
        std::string expected;
    } cases[] = {
        {crlf, "A", "two", "2", crlf},
        {crlf, "A", "two", "22", "[A]\r\none=1\r\ntwo=22\r\n"},
        {crlf, "A", "three", "3", "[A]\r\none=1\r\ntwo=2\r\nthree=3\r\n"},
        {mixed, "A", "one", "1", mixed},
        {mixed, "B", "two", "2", mixed},
        {mixed, "A", "one", "11", "; mixed\r\n[A]\none=11\r\n\n[B]\ntwo=2"},
        {mixed, "A", "new", "n", "; mixed\r\n[A]\none=1\r\nnew=n\r\n\n[B]\ntwo=2"},
        // The last line, which had no end, gets one when a line follows it.
        {mixed, "B", "three", "3", "; mixed\r\n[A]\none=1\r\n\n[B]\ntwo=2\r\nthree=3\r\n"},
        {lfFirst, "A", "one", "1", lfFirst},
        {lfFirst, "C", "x", "1", "[A]\none=1\r\ntwo=2\n\n[C]\nx=1\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file + " / " + c.key + "=" + c.value);
        Write(c.file);
        TIniFile(file_).WriteString(c.section, c.key, c.value);
        EXPECT_EQ(Read(), c.expected);
    }
}

// A file that is there but cannot be read reads as missing, but is never written over: the
// write that would put one key in the place of all it holds is refused. Unreadable as a folder,
// and as a file of mode 000 read by a user other than root (who reads it anyway).
TEST_F(IniFilesTest, AFileThatCannotBeReadIsNeverWrittenOver) {
    for (const bool folder : {true, false}) {
        SCOPED_TRACE(folder ? "a folder" : "mode 000");
        std::filesystem::remove_all(file_);
        const std::string kept = "[Mine]\nKey=value\n";
        if (folder) {
            std::filesystem::create_directory(file_);
        } else {
            Write(kept);
            ::chmod(file_.c_str(), 0);
        }
        // As root, the test reads and writes as nobody, in a folder everyone may write.
        const bool root = ::geteuid() == 0;
        if (!folder && root) {
            ::chmod(folder_.c_str(), 0777);
            if (::seteuid(65534) != 0) {
                ::chmod(folder_.c_str(), 0700);
                ADD_FAILURE() << "cannot act as an unprivileged user";
                continue;
            }
        }
        TIniFile ini(file_);
        const std::string problem = ini.ReadProblem();
        const std::string read = ini.ReadString("Mine", "Key", "default");
        bool refused = false;
        try {
            ini.WriteString("Mine", "Key", "new");
        } catch (const EIniFileException& e) {
            refused = true;
            EXPECT_EQ(e.Message(), "Unable to write to " + file_);
        }
        if (!folder && root) {
            EXPECT_EQ(::seteuid(0), 0);
            ::chmod(folder_.c_str(), 0700);
        }
        EXPECT_EQ(problem, folder ? "Это каталог" : "Отказано в доступе");
        EXPECT_EQ(read, "default");
        EXPECT_TRUE(refused);
        if (folder) {
            EXPECT_TRUE(std::filesystem::is_empty(file_));
        } else {
            ::chmod(file_.c_str(), 0600);
            EXPECT_EQ(Read(), kept);
        }
        // Nothing was left beside it.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_),
                                std::filesystem::directory_iterator()),
                  1);
    }
    // A missing file is no problem, and a readable one neither.
    std::filesystem::remove_all(file_);
    EXPECT_EQ(TIniFile(file_).ReadProblem(), "");
    Write("[A]\n");
    EXPECT_EQ(TIniFile(file_).ReadProblem(), "");
}

TEST_F(IniFilesTest, FailedWriteRaisesUnableToWrite) {
    // A folder where the file should be: no one can write it, whoever runs the test.
    std::filesystem::create_directory(file_);
    TIniFile ini(file_);
    try {
        ini.WriteString("S", "K", "V");
        FAIL() << "no exception";
    } catch (const EIniFileException& e) {
        EXPECT_EQ(e.Message(), "Unable to write to " + file_);
    }
    const std::string missingFolder = folder_ + "/missing/settings.ini";
    EXPECT_THROW(TIniFile(missingFolder).WriteString("S", "K", "V"), EIniFileException);
}

TEST_F(IniFilesTest, SettingsFileBesideTheProgramOrInTheUsersConfiguration) {
    const char* oldXdg = std::getenv("XDG_CONFIG_HOME");
    const std::string savedXdg = oldXdg ? oldXdg : "";
    const std::string savedHome = std::getenv("HOME") ? std::getenv("HOME") : "";

    EXPECT_EQ(SettingsFilePath("vozodaz.ini", folder_, "vozodaz"), folder_ + "/vozodaz.ini");
    EXPECT_EQ(SettingsFilePath("vozodaz.ini", folder_ + "/", "vozodaz"), folder_ + "/vozodaz.ini");

    const std::string gone = folder_ + "/not-there";
    ::setenv("XDG_CONFIG_HOME", "/xdg/config", 1);
    ::setenv("HOME", "/home/someone", 1);
    // An installed program's bin/ is never used, even when it can be written (as by root);
    // a folder called bin/ outside an install tree is a portable copy like any other.
    const std::string bin = folder_ + "/prefix/bin";
    std::filesystem::create_directories(bin);
    EXPECT_EQ(SettingsFilePath("vozodaz.ini", bin + "/", "vozodaz"), bin + "/vozodaz.ini");
    std::filesystem::create_directories(folder_ + "/prefix/share/vozodaz");
    EXPECT_EQ(SettingsFilePath("vozodaz.ini", bin + "/", "vozodaz"),
              "/xdg/config/vozodaz/vozodaz.ini");
    EXPECT_TRUE(IsInstalledProgramFolder(VOZODAZ_INSTALL_BINDIR, "vozodaz"));
    EXPECT_EQ(SettingsFilePath("vozodaz.ini", gone, "vozodaz"), "/xdg/config/vozodaz/vozodaz.ini");
    ::setenv("XDG_CONFIG_HOME", "relative/config", 1);
    EXPECT_EQ(SettingsFilePath("vozodaz.ini", gone, "vozodaz"),
              "/home/someone/.config/vozodaz/vozodaz.ini");
    ::unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(SettingsFilePath("vozodaz.ini", gone, "vozodaz"),
              "/home/someone/.config/vozodaz/vozodaz.ini");

    if (oldXdg)
        ::setenv("XDG_CONFIG_HOME", savedXdg.c_str(), 1);
    ::setenv("HOME", savedHome.c_str(), 1);
}

} // namespace
