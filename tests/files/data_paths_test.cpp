/*
 * Tests how data files are found, read and written: the user folder from XDG_DATA_HOME or HOME
 * searched ahead of the data folder from RQ_HOME or the executable's folder, .saf archives whose
 * text header lists each member's size and name up to a dash line, one name index over plain files
 * and archive members with case-insensitive "@" look-up, and user saves that on failure keep the
 * old file and leave no .tmp file. Most tests run in the DataEnv fixture with its root, user and
 * data folders and read helper.
 */
#include "files/archive.h"
#include "files/config.h"
#include "files/image.h"
#include "files/stream.h"
#include "race/demo_file.h"
#include "race/state_record.h"
#include "data_env.h"

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <sys/resource.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Builds a .saf archive in memory from name and content pairs; a failed build fails the test
// through EXPECT_TRUE, and whatever bytes were built are returned.
std::string archive(const std::vector<std::pair<std::string, std::string>>& members)
{
    std::string bytes;
    EXPECT_TRUE(saf_build(members, &bytes));
    return bytes;
}

// Compresses with gzip at level 9, the highest.
std::string gz(const std::string& text)
{
    std::string out;
    EXPECT_TRUE(gzip_compress(text, 9, &out));
    return out;
}

std::string executable_folder()
{
    // Resolving /proc/self/exe gives the running binary's real folder, with a trailing slash in
    // the form search_folder uses.
    return fs::canonical("/proc/self/exe").parent_path().string() + "/";
}

bool listed(const std::string& name)
{
    // True when the name is in the current data name index.
    const std::vector<std::string>& names = data_file_names();
    return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

using SearchFolders = DataEnv;

TEST_F(SearchFolders, UserFolderFirstThenDataFolderNormalised)
{
    // Doubled slashes and a backslash are put in to show that paths come out normalised.
    setenv("XDG_DATA_HOME", (root + "x//y\\z").c_str(), 1);
    setenv("RQ_HOME", (root + "d//e").c_str(), 1);
    data_paths_reset();
    // Runs of slashes become one, the backslash turns into a slash, and "kestrum/" is appended;
    // folder 0 and the user folder are the same path.
    EXPECT_EQ(std::string(search_folder(0)), root + "x/y/z/kestrum/");
    EXPECT_EQ(std::string(user_folder()), root + "x/y/z/kestrum/");
    EXPECT_EQ(std::string(search_folder(1)), root + "d/e/");
    // There are two search folders, so any other index gives null.
    EXPECT_EQ(search_folder(2), nullptr);
    EXPECT_EQ(search_folder(-1), nullptr);

    // Without XDG_DATA_HOME (or with a relative one) the user folder is
    // under the home folder.
    for (const char* xdg : {(const char*)nullptr, "relative/path"}) {
        if (xdg)
            setenv("XDG_DATA_HOME", xdg, 1);
        else
            unsetenv("XDG_DATA_HOME");
        setenv("HOME", (root + "home").c_str(), 1);
        data_paths_reset();
        // With XDG_DATA_HOME absent or relative, the user folder falls back to .local/share under
        // HOME.
        EXPECT_EQ(std::string(search_folder(0)), root + "home/.local/share/kestrum/");
    }
}

TEST_F(SearchFolders, RqHomeReplacesTheExecutableFolder)
{
    // A file beside the test binary, which must be out of sight while RQ_HOME names another
    // folder.
    std::string probe = executable_folder() + "files-test-exe-probe.txt";
    ASSERT_TRUE(test_write_file(probe, "beside the program\n"));
    test_write_file(data + "in-data.txt", "data\n");

    // The index holds only the file just put in the data folder.
    EXPECT_EQ(data_file_names().size(), 1u);
    EXPECT_FALSE(listed("files-test-exe-probe.txt"));
    // The probe can't be read with "@" either, and no search folder is the binary's folder.
    EXPECT_FALSE(read("@files-test-exe-probe.txt"));
    for (int i = 0; search_folder(i); i++)
        EXPECT_NE(std::string(search_folder(i)), executable_folder());

    // Unset, or set but empty (which must not mean the file system root),
    // the executable's own folder is the data folder.
    for (bool empty : {false, true}) {
        if (empty)
            setenv("RQ_HOME", "", 1);
        else
            unsetenv("RQ_HOME");
        data_paths_reset();
        // Both unset and empty make search folder 1 the binary's folder, where the probe is then
        // read with "@".
        EXPECT_EQ(std::string(search_folder(1)), executable_folder());
        EXPECT_EQ(read("@files-test-exe-probe.txt").value_or(""), "beside the program\n");
    }
    // The probe lies outside the scratch root, so it is removed by hand.
    unlink(probe.c_str());
}

using FileIndex = DataEnv;

TEST_F(FileIndex, MemberOffsetsFollowTheHeader)
{
    // Header lines of 4, 4 and 2 bytes: a starts at 10, b at 13.
    std::string bytes = "3 a\n5 b\n-\nxyz12345";
    Stream* s = stream_open_memory(bytes.data(), bytes.size(), false);
    std::vector<SafMember> m;
    ASSERT_TRUE(saf_read_header(s, (long long)bytes.size(), &m));
    stream_close(s);
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[0].name, "a");
    EXPECT_EQ(m[0].offset, 10);
    EXPECT_EQ(m[0].size, 3);
    EXPECT_EQ(m[1].name, "b");
    EXPECT_EQ(m[1].offset, 13);
    EXPECT_EQ(m[1].size, 5);

    // Placed in the data folder as a .saf file, the archive's members become readable by name.
    test_write_file(data + "pack.saf", bytes);
    EXPECT_EQ(read("@a").value_or(""), "xyz");
    EXPECT_EQ(read("@b").value_or(""), "12345");

    // A member stream stops at its limit and seeks only inside it.
    Stream* a = stream_open("@a", "rb");
    ASSERT_TRUE(a);
    char buf[16];
    // Asking for 16 bytes gives only a's 3 and then end of stream as -1, though b's bytes follow
    // in the same file.
    EXPECT_EQ(stream_read(a, buf, sizeof buf), 3u);
    EXPECT_EQ(stream_getc(a), -1);
    EXPECT_TRUE(stream_seek(a, 2));
    EXPECT_EQ(stream_getc(a), 'z');
    // Offsets count from the member's start: 2 is its last byte, while 3 (its end), anything
    // beyond and negatives are refused.
    EXPECT_FALSE(stream_seek(a, 3));
    EXPECT_FALSE(stream_seek(a, 100));
    EXPECT_FALSE(stream_seek(a, -1));
    stream_close(a);
}

TEST(ArchiveHeader, BadHeadersAreRejectedWhole)
{
    std::string long_name(1023 - 3, 'n');  // "1 " + name + "\n" = 1023 bytes
    struct Case { const char* what; std::string bytes; bool ok; size_t members; };
    // A refused header leaves the member list empty even when earlier lines were good, as the
    // first two cases show.
    const Case cases[] = {
        {"members then no dash line", "3 a\n5 b\nxyz12345", false, 0},
        {"file ends inside the header", "3 a\n5 b\n", false, 0},
        {"empty file", "", false, 0},
        {"dash line only", "-\n", true, 0},
        {"dash with more on its line", "-x\n", false, 0},
        {"negative count", "-3 a\n-\nxyz", false, 0},
        {"count without a name", "3\n-\nxyz", false, 0},
        {"count and separator but no name", "3 \n-\nxyz", false, 0},
        {"name of slashes only", "3 //\n-\nxyz", false, 0},
        {"member past the end of the file", "3 a\n500 b\n-\nxyz12345", false, 0},
        {"huge count", "99999999999999999999999 a\n-\nxyz", false, 0},
        {"garbage line", "\x01\x02\n-\n", false, 0},
        {"NUL in a name", std::string("1 a\0b\n-\nx", 9), false, 0},
        {"header line of 1023 bytes", "1 " + long_name + "\n-\nx", true, 1},
        {"header line of 1024 bytes", "1 " + long_name + "n\n-\nx", false, 0},
        {"CRLF dash line", "1 a\n-\r\nx", false, 0},
    };
    for (const Case& c : cases) {
        Stream* s = stream_open_memory(c.bytes.data(), c.bytes.size(), false);
        ASSERT_TRUE(s) << c.what;
        std::vector<SafMember> m;
        // The stream length is given as the archive size, so a member that runs past it is
        // refused.
        EXPECT_EQ(saf_read_header(s, (long long)c.bytes.size(), &m), c.ok) << c.what;
        EXPECT_EQ(m.size(), c.members) << c.what;
        stream_close(s);
    }
}

TEST(ArchiveHeader, SlashRunsCollapseAndTrailingSlashesGo)
{
    std::string bytes = "1 a//b///c//\n-\nx";
    Stream* s = stream_open_memory(bytes.data(), bytes.size(), false);
    std::vector<SafMember> m;
    ASSERT_TRUE(saf_read_header(s, (long long)bytes.size(), &m));
    stream_close(s);
    ASSERT_EQ(m.size(), 1u);
    // Runs of two or three slashes become one and the trailing ones go, so "a//b///c//" comes out
    // "a/b/c".
    EXPECT_EQ(m[0].name, "a/b/c");
}

TEST_F(FileIndex, RejectedArchiveContributesNothingAndTheRestStands)
{
    // bad.saf has a member line but no dash line, so none of its members are indexed, though the
    // file is still listed under its own name.
    test_write_file(data + "bad.saf", "3 lost\nxyz");
    test_write_file(data + "good.saf", archive({{"kept", "yes"}}));
    EXPECT_FALSE(listed("lost"));
    EXPECT_FALSE(read("@lost"));
    EXPECT_EQ(read("@kept").value_or(""), "yes");
    EXPECT_TRUE(listed("bad.saf"));
    // The refused archive is reported once, by name, in the problem list.
    EXPECT_EQ(data_paths_problems(),
              std::vector<std::string>{"Can't read the archive 'bad.saf': its list of members is damaged or cut short"});
}

TEST_F(FileIndex, DifferentlyCasedGzMemberOpensAndInflates)
{
    std::string text = "16 0.5 0 10\n";
    // The member name is mixed case and ends in .gz; the look-up ignores case, drops the .gz and
    // inflates the content on read.
    test_write_file(data + "tracks.saf", archive({{"Tracks/OakBasin/Terrain.HF.gz", gz(text)}}));
    EXPECT_EQ(read("@tracks/oakbasin/terrain.hf").value_or(""), text);
    Stream* s = stream_open("@TRACKS/oakbasin/terrain.hf", "rb");
    ASSERT_TRUE(s);
    EXPECT_FALSE(stream_seek(s, 0));  // compressed data cannot seek
    stream_close(s);
    // The index look-up is for reading only.
    EXPECT_FALSE(stream_open("@tracks/oakbasin/terrain.hf", "r+b"));
}

TEST_F(FileIndex, PrioritiesPlainOverArchiveEarlierFolderAndFirstArchive)
{
    // a.saf carries "dup" twice with different content.
    test_write_file(data + "a.saf", archive({{"both", "a.saf"}, {"archives", "a.saf"}, {"dup", "first"}, {"dup", "second"}}));
    test_write_file(data + "b.saf", archive({{"both", "b.saf"}, {"archives", "b.saf"}, {"only-b", "b.saf"}}));
    test_write_file(data + "both", "plain data");
    test_write_file(data + "folders", "data folder");
    test_write_file(user + "folders", "user folder");
    test_write_file(user + "u.saf", archive({{"archives", "user archive"}}));

    // A plain file beats an archive member of the same name.
    EXPECT_EQ(read("@both").value_or(""), "plain data");
    // The user folder, search folder 0, beats the data folder.
    EXPECT_EQ(read("@folders").value_or(""), "user folder");
    EXPECT_EQ(read("@only-b").value_or(""), "b.saf");
    // Of two members with one name, the first in the archive wins.
    EXPECT_EQ(read("@dup").value_or(""), "first");
    // Archives are visited in name order: a.saf, b.saf, then u.saf.
    EXPECT_EQ(read("@archives").value_or(""), "a.saf");
    // Case-insensitive look-up also finds plain files.
    EXPECT_EQ(read("@BOTH").value_or(""), "plain data");

    const std::vector<std::string> want = {"a.saf", "archives", "b.saf", "both", "dup", "folders", "only-b", "u.saf"};
    // The names come sorted, once each, whether archives, members or plain files, and whichever
    // folder they lie in.
    EXPECT_EQ(data_file_names(), want);
}

TEST_F(FileIndex, FilesWrittenLaterAreNotIndexedAndFoldersAreNotFiles)
{
    test_write_file(data + "early.txt", "e");
    fs::create_directories(data + "folder/inner");
    EXPECT_TRUE(listed("early.txt"));
    test_write_file(data + "late.txt", "l");
    // The index was fixed when early.txt was first listed, so a file added afterwards is missing
    // from it.
    EXPECT_FALSE(listed("late.txt"));
    EXPECT_EQ(read("@late.txt").value_or(""), "l");  // disk look-up still finds it
    // Neither a folder nor the empty name reads as a file.
    EXPECT_FALSE(read("@folder"));
    EXPECT_FALSE(read("@"));
}

TEST_F(FileIndex, LinkLoopsDoNotHangTheWalk)
{
    fs::create_directories(data + "loop");
    test_write_file(data + "loop/file", "f");
    // "up" points back to loop's parent, so following it would circle forever; the walk still ends
    // and lists loop/file.
    fs::create_directory_symlink("..", data + "loop/up");
    EXPECT_TRUE(listed("loop/file"));
}

using Writing = DataEnv;

TEST_F(Writing, AtNameWithTwoFolderLevelsCreatesBoth)
{
    // An "@" name is written under the user folder, with demos and demos/mine made as needed.
    Stream* s = stream_open("@demos/mine/run.rqdemo", "wb");
    ASSERT_TRUE(s);
    stream_printf(s, "%d laps\n", 3);
    EXPECT_TRUE(stream_ok(s));
    stream_close(s);
    EXPECT_EQ(test_read_file(user + "demos/mine/run.rqdemo"), "3 laps\n");
    EXPECT_FALSE(fs::exists(data + "demos"));
}

TEST_F(Writing, RenameWithAtMeansTheUserFolder)
{
    test_write_file(user + "old.txt", "x");
    // With "@", both names are in the user folder; a missing source fails, and the target may be a
    // plain path.
    EXPECT_TRUE(file_rename("@old.txt", "@new.txt"));
    EXPECT_EQ(test_read_file(user + "new.txt"), "x");
    EXPECT_FALSE(fs::exists(user + "old.txt"));
    EXPECT_FALSE(file_rename("@missing.txt", "@other.txt"));
    EXPECT_TRUE(file_rename("@new.txt", (root + "plain.txt").c_str()));
    EXPECT_EQ(test_read_file(root + "plain.txt"), "x");
}

TEST_F(Writing, FailedWritesShowInStreamOk)
{
    // /dev/full opens, but every write to it fails for lack of space; the flush forces the
    // buffered bytes out so the failure is recorded.
    Stream* s = stream_open("/dev/full", "wb");
    ASSERT_TRUE(s);
    stream_puts(s, "no room");
    stream_flush(s);
    EXPECT_FALSE(stream_ok(s));
    stream_close(s);
}

// Writes past a size limit fail as on a full disk (the process's file-size
// limit, with its signal ignored), while the guard lives.
struct FileSizeLimit {
    // The file-size limit and SIGXFSZ handler in force before, put back by the destructor.
    rlimit before{};
    void (*handler)(int) = SIG_DFL;
    explicit FileSizeLimit(rlim_t bytes)
    {
        // SIGXFSZ by default ends a process whose write passes the limit; ignored, the write fails
        // with EFBIG, whose message is "File too large".
        handler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &before);
        rlimit r = before;
        r.rlim_cur = bytes;
        // Only the soft limit changes, so the destructor can raise it back.
        setrlimit(RLIMIT_FSIZE, &r);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &before);
        std::signal(SIGXFSZ, handler);
    }
};

// Every way of saving a user file, on a disk too small for it: the save
// fails with the reason, the file from before stays byte for byte and no
// temporary file is left; with room again, the save replaces the old file.
TEST_F(Writing, SavesThatDoNotFitKeepTheOldFile)
{
    // 64 KiB of text, well over every limit below.
    std::string big(64 * 1024, 'n');
    std::vector<uint8_t> pixels(size_t(256) * 256 * 3);
    std::mt19937 noise(7);
    for (uint8_t& p : pixels)
        p = uint8_t(noise());  // far more than 4 KB however compressed
    struct Case {
        const char* file;
        rlim_t room;  // bytes a file may take
        std::function<bool(std::string* error)> save;
    };
    const Case cases[] = {
        {"kept.txt", 4096, [&](std::string* e) { return user_file_replace("@kept.txt", big, e); }},
        {"sub/streamed.txt", 4096,
         [&](std::string* e) {
             Stream* s = stream_open_replacing("@sub/streamed.txt", e);
             if (!s)
                 return false;
             for (int i = 0; i < 1000; i++)
                 stream_printf(s, "line %d of a long file\n", i);
             return stream_commit(s, e);
         }},
        {"shot.png", 4096, [&](std::string* e) { return image_write_png_rgb("@shot.png", pixels.data(), 256, 256, e); }},
        {"config", 1024, [&](std::string* e) { return config_save(e); }},
        {"demos/default.rqdemo", 4096,
         [&](std::string* e) {
             DemoHeader h;
             h.riders.resize(2);
             DemoRecording rec;
             if (!demo_recording_open(&rec, DEMO_DEFAULT_FILE, h))
                 return false;
             // Zeroed state records for the two riders, written once per tick.
             uint8_t tick[2 * STATE_RECORD_SIZE] = {};
             for (int t = 0; t < 128; t++)  // one second of a race
                 demo_recording_write(&rec, tick);
             return demo_recording_close(&rec, nullptr, e);
         }}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ASSERT_TRUE(test_write_file(user + c.file, "the old file"));
        std::string error;
        {
            // The limit holds only inside this block, so the second save below has room.
            FileSizeLimit full(c.room);
            EXPECT_FALSE(c.save(&error));
        }
        // Each way of saving must pass the system's message out through its error string.
        EXPECT_EQ(error, "File too large");
        EXPECT_EQ(test_read_file(user + c.file), "the old file");
        EXPECT_FALSE(fs::exists(user + c.file + ".tmp"));
        EXPECT_TRUE(c.save(&error)) << error;
        // Larger than the limit that stopped it, the new file shows the save replaced the old one.
        EXPECT_GT(test_read_file(user + c.file).size(), c.room);
    }
}

TEST_F(Writing, OpenUserFolderCreatesItAndAsksTheDesktop)
{
    // A stand-in for the desktop's opener records the folder it was given.
    std::string bin = root + "bin/";
    // A script named xdg-open that writes its first argument into xdg-open.arg next to itself, $0
    // being its own path.
    ASSERT_TRUE(test_write_file(bin + "xdg-open", "#!/bin/sh\nprintf '%s' \"$1\" > \"$0.arg\"\n"));
    // owner_all makes the script executable.
    fs::permissions(bin + "xdg-open", fs::perms::owner_all);
    const char* old_path = std::getenv("PATH");
    std::string saved = old_path ? old_path : "";
    // Put first on PATH, so open_user_folder finds this script before any system opener.
    setenv("PATH", (bin + ":" + saved).c_str(), 1);
    bool ok = open_user_folder();
    setenv("PATH", saved.c_str(), 1);
    EXPECT_TRUE(ok);
    EXPECT_TRUE(fs::is_directory(user));
    std::string arg;
    // Polls up to 500 times at 10 ms, about five seconds, for the script to write its file.
    for (int i = 0; i < 500 && arg.empty(); i++) {  // the opener runs detached
        arg = test_read_file(bin + "xdg-open.arg");
        if (arg.empty())
            usleep(10000);
    }
    // The folder is passed without its trailing slash.
    EXPECT_EQ(arg, user.substr(0, user.size() - 1));
}

TEST_F(Writing, OverlongAtNameIsNotCutIntoAnotherFile)
{
    // The first 511 characters of the combined path name an existing file;
    // the full name must not open (or overwrite) it.
    std::string rel;
    // Nested folders of 50 d's are added until the full path is at least 400 characters.
    while ((user + rel).size() < 400)
        rel += std::string(50, 'd') + "/";
    // Padded with f's so the user folder and stem come to exactly 511 characters.
    std::string stem = rel + std::string(511 - (user + rel).size(), 'f');
    ASSERT_EQ((user + stem).size(), 511u);
    ASSERT_TRUE(test_write_file(user + stem, "victim"));
    EXPECT_FALSE(read("@" + stem + "-and-more"));
    EXPECT_FALSE(stream_open(("@" + stem + "-and-more").c_str(), "wb"));
    EXPECT_EQ(test_read_file(user + stem), "victim");
    // The exact name still reads the file, so the failures above come from the extra length alone.
    EXPECT_EQ(read("@" + stem).value_or(""), "victim");
}
