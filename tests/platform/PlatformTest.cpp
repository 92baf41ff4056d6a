/*
 * Checks the platform helpers the program is built on: number parsing, path and file operations, a
 * file stream and its exceptions, a string list, settings files, run-time library loading,
 * translation and title cleaning. Tests that touch the disk work in a fresh temporary folder from
 * the FileSystemTest fixture, and use /dev/full, when it exists, as a device that takes no writes.
 * The translation hook is global, so the test that replaces it puts the previous hook back before
 * checking further.
 */
#include "platform/Classes.h"
#include "platform/IniFiles.h"
#include "platform/SharedLibrary.h"
#include "platform/SysUtils.h"
#include "platform/TitleText.h"
#include "platform/Translate.h"

#include "tests/support/FileSizeLimit.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace fs = std::filesystem;

// Decimal with an optional sign, and hex after $, 0x or 0X, are accepted; blanks may lead but not
// trail. $FFFFFFFF gives -1 because a hex value is taken as a 32-bit pattern, while $100000000
// needs 33 bits and gives the default, as do decimals outside the int32 range.
TEST(StrToIntDef, ConvertsOrGivesTheDefault) {
    struct Case {
        const char* text;
        int32_t expected;
    };
    const Case cases[] = {
        {"0", 0},
        {"42", 42},
        {"007", 7},
        {"-5", -5},
        {"+17", 17},
        {"2147483647", INT32_MAX},
        {"-2147483648", INT32_MIN},
        {"$1F", 31},
        {"0x10", 16},
        {"0XfF", 255},
        {"$FFFFFFFF", -1},
        {"-$10", -16},
        // Leading blanks are skipped.
        {" 5", 5},
        {"\t 42", 42},
        {"  -7", -7},
        // Not integers: the default.
        {"", -99},
        {" ", -99},
        {"5 ", -99},
        {"- 5", -99},
        {"abc", -99},
        {"12abc", -99},
        {"-", -99},
        {"$", -99},
        {"0x", -99},
        {"2147483648", -99},
        {"-2147483649", -99},
        {"99999999999999999999", -99},
        {"$100000000", -99},
        {"1.5", -99},
    };
    // The text is quoted in the message so that leading and trailing blanks stay visible.
    for (const Case& c : cases)
        EXPECT_EQ(StrToIntDef(c.text, -99), c.expected) << '"' << c.text << '"';
}

// Only the final path component's last dot counts: "/music.d/intro" just gains the extension,
// "a.b.c" loses only ".c", a trailing dot is replaced, and an empty name becomes the bare
// extension.
TEST(PathHelpers, ExtensionsAndDelimiters) {
    struct Case {
        const char* name;
        const char* ext;
        const char* expected;
    };
    const Case cases[] = {
        {"cd-intro", ".wav", "cd-intro.wav"},
        {"best.of", ".wav", "best.wav"},
        {"/music/best.of", ".mp3", "/music/best.mp3"},
        {"/music.d/intro", ".wav", "/music.d/intro.wav"},
        {"/music/a.b.c", ".mp3", "/music/a.b.mp3"},
        {"/tmp/x.wav", ".mp3", "/tmp/x.mp3"},
        {"", ".wav", ".wav"},
        {"name.", ".wav", "name.wav"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChangeFileExt(c.name, c.ext), c.expected) << c.name;

    // A delimiter is added only when it is absent; ExtractFilePath keeps the trailing slash and
    // gives "" for a bare name.
    EXPECT_EQ(IncludeTrailingPathDelimiter("/tmp"), "/tmp/");
    EXPECT_EQ(IncludeTrailingPathDelimiter("/tmp/"), "/tmp/");
    EXPECT_EQ(ExtractFilePath("/a/b/c.ini"), "/a/b/");
    EXPECT_EQ(ExtractFilePath("c.ini"), "");
    EXPECT_EQ(ExtractFileName("/a/b/c.ini"), "c.ini");
}

// Members are initialised in declaration order, so tmp_ exists before dir_ is read from it; each
// test gets a new folder.
class FileSystemTest : public ::testing::Test {
  protected:
    TTempDir tmp_{"platform"};
    const fs::path dir_ = tmp_.Path();
};

TEST_F(FileSystemTest, DirectoriesAndFiles) {
    const std::string file = (dir_ / "file").string();
    // The temporary stream writes "x" and closes at the end of the statement, so the file is
    // complete before the checks.
    std::ofstream(file) << "x";
    EXPECT_TRUE(DirectoryExists(dir_.string()));
    EXPECT_FALSE(DirectoryExists(file)) << "a file is not a directory";
    EXPECT_FALSE(DirectoryExists(""));
    EXPECT_TRUE(FileExists(file));

    const std::string deep = (dir_ / "a" / "b" / "c").string();
    // All three levels are created, and a trailing slash is accepted; an existing folder counts as
    // success, a file anywhere on the path as failure, and an empty path throws EInOutError
    // instead of returning false.
    EXPECT_TRUE(ForceDirectories(deep + "/"));
    EXPECT_TRUE(DirectoryExists(deep));
    EXPECT_TRUE(ForceDirectories(deep)) << "an existing folder is fine";
    EXPECT_FALSE(ForceDirectories(file + "/sub")) << "a file in the way";
    EXPECT_FALSE(ForceDirectories(file));
    EXPECT_THROW(ForceDirectories(""), EInOutError);

    // DeleteFile is true only for an existing regular file; the check that /dev/full is still a
    // character device shows it was left alone.
    EXPECT_TRUE(DeleteFile(file));
    EXPECT_FALSE(DeleteFile(file));
    EXPECT_FALSE(DeleteFile(deep)) << "a folder is no file";
    if (fs::exists("/dev/full")) {
        EXPECT_FALSE(DeleteFile("/dev/full")) << "a device is no file";
        EXPECT_TRUE(fs::is_character_file("/dev/full"));
    }
    EXPECT_FALSE(ApplicationFolder().empty());
    EXPECT_EQ(ApplicationFolder().back(), '/');
}

// With 6 bytes written and the position at 2, asking for 8 gives 4; at the end Read gives 0, while
// ReadBuffer, which needs its full count, throws EReadError. buf starts zeroed, so the 4 bytes
// read form a terminated string.
TEST_F(FileSystemTest, FileStreamReadsWritesAndFails) {
    const std::string name = (dir_ / "s.bin").string();
    {
        TFileStream s(name, fmCreate | fmShareExclusive);
        s.WriteBuffer("abcdef", 6);
        EXPECT_EQ(s.Size(), 6);
        s.SetPosition(2);
        char buf[8] = {};
        EXPECT_EQ(s.Read(buf, 8), 4);
        EXPECT_STREQ(buf, "cdef");
        EXPECT_EQ(s.Read(buf, 8), 0);
        EXPECT_THROW(s.ReadBuffer(buf, 1), EReadError);
    }
    {
        // The first stream closed at the end of its block, so this one reopens the same file and
        // fmCreate truncates it.
        TFileStream s(name, fmCreate);
        EXPECT_EQ(s.Size(), 0) << "fmCreate empties an existing file";
    }
    // A missing file, a folder that does not exist and a directory opened as a file each throw the
    // open or create exception, never a stream.
    EXPECT_THROW(TFileStream((dir_ / "missing").string(), fmOpenRead), EFOpenError);
    EXPECT_THROW(TFileStream((dir_ / "no" / "such").string(), fmCreate), EFCreateError);
    EXPECT_THROW(TFileStream(dir_.string(), fmOpenRead), EFOpenError);

    if (fs::exists("/dev/full")) {
        TFileStream full("/dev/full", fmOpenWrite);
        // Write reports 0 bytes taken on a full device, where WriteBuffer turns the same shortfall
        // into EWriteError.
        EXPECT_EQ(full.Write("abc", 3), 0);
        EXPECT_THROW(full.WriteBuffer("abc", 3), EWriteError);
    }
}

TEST(StringList, IndexErrors) {
    TStringList list;
    EXPECT_EQ(list.Add("a"), 0);
    EXPECT_EQ(list.Add("b"), 1);
    EXPECT_EQ(list[1], "b");
    EXPECT_EQ(list.IndexOf("b"), 1);
    // Reading past the end must throw with the bad index in the message; reaching FAIL means no
    // exception came.
    try {
        (void)list[2];
        FAIL();
    } catch (const EStringListError& e) {
        EXPECT_EQ(e.Message(), "List index out of bounds (2)");
    }
    EXPECT_THROW((void)list[-1], EStringListError);
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
}

// Saving a settings file never leaves half of it: on a full disk the old file stays as it was
// and no temporary file is left beside it. A file size limit in a child stands in for the disk.
TEST_F(FileSystemTest, SettingsFileSurvivesAFailedSave) {
    // The old file is 226 bytes and the new value adds 300 more, so the rewrite cannot fit under
    // the limit in the child; code 0 means the save threw instead of reporting success.
    const std::string ini = (dir_ / "s.ini").string();
    std::string old = "[other]\nKeep=" + std::string(200, 'x') + "\n\n[main]\nA=1\n";
    { std::ofstream(ini, std::ios::binary) << old; }
    const int code = RunWithFileSizeLimit(100, [&] {
        try {
            TIniFile(ini).WriteString("main", "B", std::string(300, 'y'));
            return 1;
        } catch (const EIniFileException&) {
            return 0;
        }
    });
    EXPECT_EQ(code, 0) << "1: the save reported success";
    std::ifstream in(ini, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), old);
    // Exactly one entry in the folder means no temporary file was left beside the settings file.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
    // A save that works replaces the file in one step and keeps its permissions.
    fs::permissions(ini, fs::perms::owner_read | fs::perms::owner_write);
    TIniFile(ini).WriteString("main", "B", "2");
    EXPECT_EQ(TIniFile(ini).ReadString("other", "Keep", ""), std::string(200, 'x'));
    EXPECT_EQ(TIniFile(ini).ReadString("main", "B", ""), "2");
    EXPECT_EQ(fs::status(ini).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
}

// A library opened at run time gives its functions; one that is not there gives the loader's
// reason and no handle, and a missing symbol gives null.
TEST(SharedLibrary, OpensByNameAndFindsSymbols) {
    // libc.so.6 is opened by its soname; strlen("intro") giving 5 shows the symbol is the real
    // function.
    std::string error;
    void* libc = OpenSharedLibrary("libc.so.6", error);
    ASSERT_NE(libc, nullptr) << error;
    using Strlen = size_t (*)(const char*);
    const auto length = reinterpret_cast<Strlen>(SharedLibrarySymbol(libc, "strlen"));
    ASSERT_NE(length, nullptr);
    EXPECT_EQ(length("intro"), 5u);
    EXPECT_EQ(SharedLibrarySymbol(libc, "no_such_function_here"), nullptr);

    // The loader's reason must name the library, and a null handle gives a null symbol.
    EXPECT_EQ(OpenSharedLibrary("libvozodaz-not-there.so.9", error), nullptr);
    EXPECT_NE(error.find("libvozodaz-not-there.so.9"), std::string::npos) << error;
    EXPECT_EQ(SharedLibrarySymbol(nullptr, "strlen"), nullptr);

    // The first name that opens wins, whatever failed before it; when none opens, every reason.
    error.clear();
    EXPECT_NE(OpenFirstSharedLibrary({"libvozodaz-not-there.so.9", "libc.so.6"}, error), nullptr);
    EXPECT_EQ(error, "");
    EXPECT_EQ(OpenFirstSharedLibrary({"libvozodaz-a.so.1", "libvozodaz-b.so.2"}, error), nullptr);
    EXPECT_NE(error.find("libvozodaz-a.so.1"), std::string::npos) << error;
    EXPECT_NE(error.find("libvozodaz-b.so.2"), std::string::npos) << error;
}

// Without a hook the text comes back as given; SetTranslator returns the hook it replaces, which
// is how the default comes back.
TEST(Translate, HookAndNumberedArguments) {
    EXPECT_EQ(Translate("Unit", "Текст"), "Текст");
    const TTranslator previous = SetTranslator(
        [](const char* context, const char* text) { return std::string(context) + ":" + text; });
    EXPECT_EQ(Translate("Unit", "Текст"), "Unit:Текст");
    SetTranslator(previous);
    EXPECT_EQ(Translate("Unit", "Текст"), "Текст");

    // %n is replaced by the n-th argument counting from 1; a % with no digit after it stays, and
    // %3 stays when only two arguments are given.
    const struct {
        const char* pattern;
        const char* text;
    } cases[] = {
        {"drive %1 (%2 found)", "drive a (b found)"},
        {"%2 before %1", "b before a"},
        {"100% of %1", "100% of a"},
        {"%1%2%3", "ab%3"},
        {"%", "%"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatText(c.pattern, {"a", "b"}), c.text) << c.pattern;
    // An argument's own '%1' is not replaced again.
    EXPECT_EQ(FormatText("%1 and %2", {"%2", "x"}), "%2 and x");
}

// The system's reasons a user meets come in the window's language: Russian without a hook, and
// through the English catalogue exactly the C library's own words (a typo there would put a
// reason in the English window that no search finds).
TEST(Translate, SystemReasonsInBothLanguages) {
    struct Entry {
        const char* context;
        const char* source;
        const char* translation;
    };
    // The included catalogue expands into {context, source, translation} initialisers.
    static const Entry english[] = {
#include "catalogue_en.inc"
    };
    const std::vector<int> codes = TranslatedSystemErrors();
    ASSERT_FALSE(codes.empty());
    // Each code's untranslated text must hold no Latin letter, and its entry in the "SysUtils"
    // context must equal strerror's text exactly; when sources repeat, the last match is the one
    // checked.
    for (const int code : codes) {
        const std::string russian = SysErrorMessage(code);
        EXPECT_EQ(russian.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"),
                  std::string::npos)
            << russian;
        const Entry* found = nullptr;
        for (const Entry& e : english)
            if (std::string(e.context) == "SysUtils" && russian == e.source)
                found = &e;
        ASSERT_NE(found, nullptr) << "no English text for " << russian;
        EXPECT_STREQ(found->translation, std::strerror(code));
    }
    // A reason outside the table is the C library's.
    EXPECT_EQ(SysErrorMessage(EHWPOISON), std::strerror(EHWPOISON));
}

TEST(TitleTextTest, CleanTitle) {
    // 300 copies of the two-byte UTF-8 letter make 600 bytes, so the cut to 2 * MaxTitleChars
    // bytes shows the limit counts characters, not bytes.
    const std::string cyrillic300 = [] {
        std::string s;
        for (int i = 0; i < 300; ++i) {
            s += "ж";
        }
        return s;
    }();
    // Tab, CR and LF become spaces and whitespace runs shrink to one; other controls (NUL, BEL,
    // ESC, DEL, C1), direction marks and zero-width spaces are dropped; a byte that is not valid
    // UTF-8 becomes U+FFFD; a title of only controls becomes empty.
    const struct {
        std::string in;
        std::string out;
    } cases[] = {
        {"  Plain   title ", "Plain title"},
        {"Line\r\nbreak\ttab", "Line break tab"},
        {std::string("nul\0byte", 8), "nulbyte"},
        {"bell\a esc\x1b del\x7f c1\xc2\x85", "bell esc del c1"},
        {"right\u202eto\u2066left\u200b", "righttoleft"},
        {"bad \xff utf8", "bad \xef\xbf\xbd utf8"},
        {"Песня № 5", "Песня № 5"},
        {cyrillic300, cyrillic300.substr(0, 2 * MaxTitleChars)},
        {"\x01\x02", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CleanTitle(c.in), c.out) << c.in;
    }
}
