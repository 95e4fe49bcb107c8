/*
 * Checks the settings store: where its file lies under XDG_CONFIG_HOME or HOME, reading longs and
 * bools with defaults and ranges, what damaged lines, values and files cost, and what Save writes
 * back and when it fails. Each Store test gets a fresh mkdtemp folder, set as XDG_CONFIG_HOME
 * before the path is computed and removed afterwards, so no test sees another's file. main sets up
 * wxWidgets before any test runs.
 */
#include <gtest/gtest.h>

#include <wx/init.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "Settings.h"

namespace {

class Store : public ::testing::Test {
protected:
    std::string dir;
    wxString path;
    void SetUp() override {
        char tmpl[] = "/tmp/tarkabab-settings-XXXXXX";
        dir = mkdtemp(tmpl);
        setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
        path = SettingsStore::FilePath("tarkabab");
    }
    void TearDown() override { std::system(("rm -rf " + dir).c_str()); }
    // Makes the folder first, since the store's path lies inside it, and writes in binary so the
    // bytes reach the file as given.
    void WriteFile(const std::string &text) {
        mkdir((dir + "/Vextorn").c_str(), 0700);
        std::ofstream(std::string(path.utf8_str()), std::ios::binary) << text;
    }
    std::string ReadFile() {
        std::ifstream in(std::string(path.utf8_str()));
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

TEST_F(Store, PathFollowsXdgConfigHome) {
    EXPECT_EQ(path, wxString(dir + "/Vextorn/tarkabab.conf"));
    // An empty XDG_CONFIG_HOME counts as unset, so the path falls back to HOME/.config.
    setenv("XDG_CONFIG_HOME", "", 1);
    setenv("HOME", "/home/someone", 1);
    EXPECT_EQ(SettingsStore::FilePath("x"), "/home/someone/.config/Vextorn/x.conf");
}

TEST_F(Store, MissingFileGivesDefaultsAndSaveCreatesTheFolder) {
    SettingsStore store(path);
    EXPECT_EQ(store.ReadLong("PosX", 160), 160);
    EXPECT_FALSE(store.ReadBool("Sugo", false));
    store.WriteLong("PosX", 321);
    store.WriteLong("SNR", 27);
    store.WriteBool("Sugo", true);
    ASSERT_TRUE(store.Save());
    SettingsStore again(path);
    EXPECT_EQ(again.ReadLong("PosX", 0), 321);
    EXPECT_EQ(again.ReadLong("SNR", 30), 27);
    EXPECT_TRUE(again.ReadBool("Sugo", false));
    EXPECT_EQ(access((std::string(path.utf8_str()) + ".tmp").c_str(), F_OK), -1) << "no temporary left";
}

TEST_F(Store, SavingKeepsKeysItDoesNotKnow) {
    WriteFile("Other=5\nPosX=1\n");
    SettingsStore store(path);
    store.WriteLong("PosX", 2);
    ASSERT_TRUE(store.Save());
    SettingsStore again(path);
    EXPECT_EQ(again.ReadLong("Other", 0), 5);
    EXPECT_EQ(again.ReadLong("PosX", 0), 2);
}

// A damaged line or value costs only itself: the other keys keep their
// stored values.
TEST_F(Store, ABadLineCostsOnlyItself) {
    const char *bad[] = {
        "\x01\x02\x03garbage", "\xff\xfe", "[broken", "just some words", "=5", "  = 5", "PosY\x7f=1",
    };
    for (const char *line : bad) {
        // Each bad line is tried after the keys, before them with no final newline, and between
        // them with CRLF line ends.
        for (const std::string &text : {"PosX=300\nSNR=20\nSugo=1\n" + std::string(line) + "\n",
                                        std::string(line) + "\nPosX=300\nSNR=20\nSugo=1",
                                        "PosX=300\n" + std::string(line) + "\nSNR=20\r\nSugo=1\r\n"}) {
            WriteFile(text);
            SettingsStore store(path);
            EXPECT_EQ(store.ReadLong("PosX", 160), 300) << text;
            EXPECT_EQ(store.ReadLong("SNR", 30), 20) << text;
            EXPECT_TRUE(store.ReadBool("Sugo", false)) << text;
            // PosY is never validly set, so it keeps its default even beside a line that begins
            // with PosY.
            EXPECT_EQ(store.ReadLong("PosY", 50), 50) << text;
        }
    }
    // Here the only line is not text, so the PosX inside it is not read.
    WriteFile("\xff\xfe\x01PosX=100");
    EXPECT_EQ(SettingsStore(path).ReadLong("PosX", 160), 160) << "a line that is not text";
}

TEST_F(Store, ABadValueGivesOnlyThatKeyItsDefault) {
    // Traced: trailing letters, an empty value, a fraction and a number beyond long are refused;
    // spaces around a value and a leading plus are accepted, as is exactly LONG_MIN.
    WriteFile("PosX=notanumber\nPosY=77\nHelpPosX=12abc\nHelpPosY= -40 \nHelpSizeX=+440\n"
              "HelpSizeY=99999999999999999999999\nSNR=\nSugo=maybe\nOther=1.5\nNeg=-9223372036854775808\n");
    SettingsStore store(path);
    EXPECT_EQ(store.ReadLong("PosX", 160), 160);
    EXPECT_EQ(store.ReadLong("PosY", 50), 77);
    EXPECT_EQ(store.ReadLong("HelpPosX", 390), 390);
    EXPECT_EQ(store.ReadLong("HelpPosY", 50), -40);
    EXPECT_EQ(store.ReadLong("HelpSizeX", 430), 440);
    EXPECT_EQ(store.ReadLong("HelpSizeY", 440), 440) << "does not fit a long";
    EXPECT_EQ(store.ReadLong("SNR", 30), 30);
    // An unreadable bool gives back whichever default the caller passes.
    EXPECT_FALSE(store.ReadBool("Sugo", false));
    EXPECT_TRUE(store.ReadBool("Sugo", true));
    EXPECT_EQ(store.ReadLong("Other", 3), 3);
    EXPECT_EQ(store.ReadLong("Neg", 0), LONG_MIN);
    // A caller's range: outside it the default.
    EXPECT_EQ(store.ReadLong("PosY", 5, 0, 76), 5);
    EXPECT_EQ(store.ReadLong("PosY", 5, 77, 77), 77);
}

TEST_F(Store, BoolsAreNumbersOrTrueAndFalse) {
    // Any non-zero number is true and TRUE shows that the words ignore case; yes is no bool, so E
    // yields the default.
    WriteFile("A=0\nB=2\nC=TRUE\nD=false\nE=yes\n");
    SettingsStore store(path);
    EXPECT_FALSE(store.ReadBool("A", true));
    EXPECT_TRUE(store.ReadBool("B", false));
    EXPECT_TRUE(store.ReadBool("C", false));
    EXPECT_FALSE(store.ReadBool("D", true));
    EXPECT_TRUE(store.ReadBool("E", true));
    EXPECT_FALSE(store.ReadBool("E", false));
}

TEST_F(Store, OnlyTopLevelKeysCountAndTheLastOneWins) {
    // A leading byte-order mark is skipped and spaces around key and value are trimmed; the second
    // PosX wins, and PosY under [Other] is not a top-level key.
    WriteFile("\xEF\xBB\xBFPosX=1\n PosX = 2 \n[Other]\nPosY=3\n");
    SettingsStore store(path);
    EXPECT_EQ(store.ReadLong("PosX", 0), 2);
    EXPECT_EQ(store.ReadLong("PosY", 50), 50) << "a key of another group";
}

TEST_F(Store, SavingDropsBadLinesAndKeepsEverythingElse) {
    WriteFile("# mine\nOther=5\n\x01" "bad\nPosX=1\nPosX=7\n\n[Grp]\nk=v\n");
    SettingsStore store(path);
    store.WriteLong("PosX", 2);
    store.WriteLong("SNR", 27);
    store.WriteBool("Sugo", true);
    ASSERT_TRUE(store.Save());
    const std::string saved = ReadFile();
    // Traced: the comment stays, the bad line is dropped, both PosX lines take the new value, and
    // the new keys follow the blank line at the end of the top-level keys, before [Grp].
    EXPECT_EQ(saved, "# mine\nOther=5\nPosX=2\nPosX=2\n\nSNR=27\nSugo=1\n[Grp]\nk=v\n");
    EXPECT_TRUE(SettingsStore::IsWellFormed(saved));
    SettingsStore again(path);
    EXPECT_EQ(again.ReadLong("PosX", 0), 2);
    EXPECT_EQ(again.ReadLong("SNR", 0), 27);
}

TEST_F(Store, UnwritableFolderFailsQuietly) {
    if (geteuid() == 0) {
        // root ignores permissions: make the folder a file instead
        std::ofstream(dir + "/Vextorn") << "x";
    } else {
        chmod(dir.c_str(), 0500);
    }
    SettingsStore store(path);
    store.WriteLong("PosX", 1);
    EXPECT_FALSE(store.Save());
    // Restores the permission so TearDown can remove the folder.
    chmod(dir.c_str(), 0700);
}

TEST(WellFormed, AcceptsWhatTheStoreWrites) {
    EXPECT_TRUE(SettingsStore::IsWellFormed(""));
    EXPECT_TRUE(SettingsStore::IsWellFormed("# c\n; c\n[grp]\nPosX=1\n\n  Sugo=1\r\nName=Gábor\n"));
    // Rejected: an empty key, no '=', an unclosed group, a control byte, a value that is not whole
    // UTF-8, and a doubled carriage return.
    for (const char *bad : {"=1\n", "PosX\n", "[grp\n", "PosX=1\x01\n", "PosX=\xc3\n", "a=1\r\r\n"})
        EXPECT_FALSE(SettingsStore::IsWellFormed(bad)) << bad;
}

}  // namespace

int main(int argc, char **argv) {
    ::testing::InitGoogleTest(&argc, argv);
    wxInitializer init;
    return RUN_ALL_TESTS();
}
