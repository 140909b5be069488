// Demo files: the header both ways, refused headers, records read and
// sought at the header's size, the rename answers, the recorded file moved
// to its name without replacing another demo, and the copy that never
// leaves a half-written target.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "files/stream.h"
#include "race/demo_file.h"
#include "race/state_record.h"
#include "test_support.h"

namespace {

// A data folder of its own and an empty user folder for one test.
struct DemoFolders {
    std::string data = test_scratch_dir("data");
    GameDataScope scope{data};
    std::string user() const { return user_folder(); }
};

std::string records(int ticks, int riders, int size)
{
    std::string out;
    for (int t = 0; t < ticks; t++)
        for (int r = 0; r < riders; r++)
            for (int k = 0; k < size; k++)
                out += char(k == 0 ? t : k == 1 ? r : 0x5a);
    return out;
}

}  // namespace

TEST(DemoFile, HeaderWrittenIsReadBack)
{
    DemoFolders f;
    DemoHeader h;
    h.time_limit = 15360;
    h.extra_laps = 1;
    h.start_tick = 1900;
    h.track = "oakbasin";
    h.riders.push_back(DemoRider{"crf250(2009)", "@rider_body-alt1.png", "", "@wheels-alt2.png", "", "12"});
    h.riders.push_back(DemoRider{"kx125", "", "@kx125-alt1.png", "", "@rider_head-alt3.png", "999"});
    DemoRecording rec;
    ASSERT_TRUE(demo_recording_open(&rec, DEMO_DEFAULT_FILE, h));
    std::string tick = records(1, 2, STATE_RECORD_SIZE);
    demo_recording_write(&rec, reinterpret_cast<const uint8_t*>(tick.data()));
    demo_recording_close(&rec, nullptr, nullptr);

    std::string bytes = test_read_file(f.user() + "demos/default.rqdemo");
    EXPECT_EQ(bytes.substr(0, bytes.size() - tick.size()),
              "RQ05 2 15360 1 1900\noakbasin\n"
              "crf250(2009)|@rider_body-alt1.png||@wheels-alt2.png|\n12\n"
              "kx125||@kx125-alt1.png||@rider_head-alt3.png\n999\n");

    DemoPlayback p;
    ASSERT_TRUE(demo_playback_open(&p, DEMO_DEFAULT_FILE));
    EXPECT_EQ(p.header.version, 5);
    EXPECT_EQ(p.header.time_limit, 15360);
    EXPECT_EQ(p.header.extra_laps, 1);
    EXPECT_EQ(p.header.start_tick, 1900);
    EXPECT_EQ(p.header.track, "oakbasin");
    ASSERT_EQ(p.header.riders.size(), 2u);
    EXPECT_EQ(p.header.riders[0].wheels, "@wheels-alt2.png");
    EXPECT_EQ(p.header.riders[1].graphics, "@kx125-alt1.png");
    EXPECT_EQ(p.header.riders[1].head, "@rider_head-alt3.png");
    EXPECT_EQ(p.header.riders[1].number, "999");
    EXPECT_EQ(p.record_size, 39);
    uint8_t r[STATE_RECORD_SIZE];
    ASSERT_TRUE(demo_playback_read(&p, r));
    ASSERT_TRUE(demo_playback_read(&p, r));
    EXPECT_EQ(r[1], 1);
    EXPECT_FALSE(demo_playback_read(&p, r));  // the end
    demo_playback_close(&p);
}

// A version-4 header with three numbers: no laps, start tick 1792; its
// records are 26 bytes, read and sought in that size; an odd field count
// and extra "|" fields are read as far as they go.
TEST(DemoFile, VersionFourIsReadAndSoughtInItsOwnRecords)
{
    DemoFolders f;
    std::string header = "RQ04 2 0\ntrack2\nyz250f|a|b\n77777\nrm125|a|b|c|d|e|f\n5\n";
    ASSERT_TRUE(test_write_file(f.data + "/demos/old.rqdemo", header + records(5, 2, 26)));
    DemoPlayback p;
    ASSERT_TRUE(demo_playback_open(&p, "@demos/old.rqdemo"));
    EXPECT_EQ(p.record_size, 26);
    EXPECT_EQ(p.header.start_tick, 1792);
    EXPECT_EQ(p.header.extra_laps, 0);
    EXPECT_EQ(p.header.riders[0].number, "777");
    EXPECT_EQ(p.header.riders[0].graphics, "b");
    EXPECT_EQ(p.header.riders[0].wheels, "");
    EXPECT_EQ(p.header.riders[1].head, "d");
    EXPECT_EQ(demo_bike_name(p.header.riders[0].bike), "yz250f(2008)");
    EXPECT_EQ(demo_bike_name("rm125"), "rm125");

    uint8_t r[26];
    ASSERT_TRUE(demo_playback_seek(&p, 3));
    ASSERT_TRUE(demo_playback_read(&p, r));
    EXPECT_EQ(r[0], 3);
    EXPECT_EQ(r[1], 0);
    EXPECT_EQ(r[25], 0x5a);
    ASSERT_TRUE(demo_playback_seek(&p, 0));
    ASSERT_TRUE(demo_playback_read(&p, r));
    EXPECT_EQ(r[0], 0);
    EXPECT_FALSE(demo_playback_seek(&p, 99));  // past the end: stays put
    ASSERT_TRUE(demo_playback_read(&p, r));
    EXPECT_EQ(r[1], 1);
    demo_playback_close(&p);
}

TEST(DemoFile, BadHeadersAreRefused)
{
    DemoFolders f;
    const char* bad[] = {
        "",                                  // empty file
        "RQ05 1\ntrack\nb|||\n1\n",          // two numbers
        "RQ06 1 0 0 0\ntrack\nb||||\n1\n",   // unknown version
        "RQ03 0 0 0 0\ntrack\n",
        "XX05 0 0 0 0\ntrack\n",
        "RQ05 1 0 0 0\ntrack\nb||||\n",      // rider number missing
        "RQ05 1 0 0 0\ntrack\nb||||\n1",     // last line cut short
        "RQ05 0 0 0 0\ntrack",               // track line cut short
        "RQ05 -1 0 0 0\ntrack\n",
        "RQ05 999999 0 0 0\ntrack\n",
    };
    for (const char* text : bad) {
        ASSERT_TRUE(test_write_file(f.data + "/demos/bad.rqdemo", text));
        data_paths_reset();
        DemoPlayback p;
        EXPECT_FALSE(demo_playback_open(&p, "@demos/bad.rqdemo")) << text;
        EXPECT_EQ(p.file, nullptr);
    }
    DemoPlayback p;
    EXPECT_FALSE(demo_playback_open(&p, "@demos/missing.rqdemo"));
    // A line longer than the 1024 the reader takes.
    ASSERT_TRUE(test_write_file(f.data + "/demos/long.rqdemo", "RQ05 0 0 0 0\n" + std::string(2000, 't') + "\n"));
    data_paths_reset();
    EXPECT_FALSE(demo_playback_open(&p, "@demos/long.rqdemo"));
}

// A gzipped demo plays but cannot be sought.
TEST(DemoFile, CompressedDemoPlaysButDoesNotSeek)
{
    DemoFolders f;
    std::string plain = "RQ05 1 0 0 100\nt\nb||||\n1\n" + records(3, 1, 39);
    std::string path = f.data + "/demos/packed.rqdemo";
    ASSERT_TRUE(test_write_file(path, plain));
    ASSERT_EQ(std::system(("gzip -f '" + path + "'").c_str()), 0);
    data_paths_reset();
    DemoPlayback p;
    ASSERT_TRUE(demo_playback_open(&p, "@demos/packed.rqdemo"));
    uint8_t r[39];
    ASSERT_TRUE(demo_playback_read(&p, r));
    EXPECT_FALSE(demo_playback_seek(&p, 2));
    ASSERT_TRUE(demo_playback_read(&p, r));
    EXPECT_EQ(r[0], 1);
    demo_playback_close(&p);
}

// A recording runs beside the demo of its name: until it ends, that demo
// is still the one from before (all a crash mid-race leaves behind).
TEST(DemoFile, RecordingReplacesTheOldDemoOnlyWhenItEnds)
{
    DemoFolders f;
    std::string demo = f.user() + "demos/default.rqdemo";
    ASSERT_TRUE(test_write_file(demo, "the race before"));
    DemoHeader h;
    h.track = "oakbasin";
    h.riders.resize(1);
    DemoRecording rec;
    ASSERT_TRUE(demo_recording_open(&rec, DEMO_DEFAULT_FILE, h));
    std::string tick = records(1, 1, STATE_RECORD_SIZE);
    for (int t = 0; t < 100; t++)
        demo_recording_write(&rec, reinterpret_cast<const uint8_t*>(tick.data()));
    EXPECT_EQ(test_read_file(demo), "the race before");
    size_t recorded = test_read_file(demo + ".tmp").size();
    EXPECT_GT(recorded, 100 * size_t(STATE_RECORD_SIZE));

    std::string error = "untouched";
    EXPECT_TRUE(demo_recording_close(&rec, nullptr, &error));
    EXPECT_EQ(error, "untouched");
    EXPECT_EQ(test_read_file(demo).size(), recorded);
    EXPECT_FALSE(std::filesystem::exists(demo + ".tmp"));
}

TEST(DemoFile, RenameAnswers)
{
    DemoFolders f;
    DemoRecording idle;
    EXPECT_EQ(demo_recording_rename(&idle, false, "foo"), "Not currently recording a demo");

    DemoHeader h;
    DemoRecording rec;
    ASSERT_TRUE(demo_recording_open(&rec, DEMO_DEFAULT_FILE, h));
    EXPECT_EQ(demo_recording_rename(&rec, true, "foo"), "Not currently recording a demo");  // time trial
    struct Case {
        const char* args;
        const char* answer;
        const char* pending;
    } cases[] = {
        {"  foo", "Demo name updated", "@demos/foo.rqdemo"},
        {"bar.rqdemo trailing words", "Demo name updated", "@demos/bar.rqdemo"},
        {"../../escape", "Bad demo name", "@demos/bar.rqdemo"},
        {"", "Bad demo name", "@demos/bar.rqdemo"},
        {".hidden", "Bad demo name", "@demos/bar.rqdemo"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(demo_recording_rename(&rec, false, c.args), c.answer) << c.args;
        EXPECT_EQ(rec.pending_name, c.pending) << c.args;
    }
    EXPECT_EQ(demo_recording_rename(&rec, false, std::string(1016, 'n').c_str()), "Demo name updated");
    EXPECT_EQ(demo_recording_rename(&rec, false, std::string(1017, 'n').c_str()), "Name too long");
    demo_recording_close(&rec, nullptr, nullptr);
}

// The recorded demo moves to its new name at the end; a demo already
// called that is kept and the new one takes the next free name.
TEST(DemoFile, NamedRecordingNeverReplacesAnotherDemo)
{
    DemoFolders f;
    ASSERT_TRUE(test_write_file(f.user() + "demos/race.rqdemo", "kept"));
    DemoHeader h;
    h.track = "first";
    DemoRecording rec;
    ASSERT_TRUE(demo_recording_open(&rec, DEMO_DEFAULT_FILE, h));
    ASSERT_EQ(demo_recording_rename(&rec, false, "race"), "Demo name updated");
    std::string saved;
    demo_recording_close(&rec, &saved, nullptr);
    EXPECT_EQ(saved, "@demos/race-2.rqdemo");
    EXPECT_EQ(test_read_file(f.user() + "demos/race.rqdemo"), "kept");
    EXPECT_EQ(test_read_file(f.user() + "demos/race-2.rqdemo").substr(0, 19), "RQ05 0 0 0 1792\nfir");
    EXPECT_EQ(test_read_file(f.user() + "demos/default.rqdemo"), "");
    EXPECT_TRUE(rec.pending_name.empty());

    // The next recording without a name stays the default file.
    ASSERT_TRUE(demo_recording_open(&rec, DEMO_DEFAULT_FILE, h));
    demo_recording_close(&rec, &saved, nullptr);
    EXPECT_EQ(saved, "");
    EXPECT_NE(test_read_file(f.user() + "demos/default.rqdemo"), "");
}

TEST(DemoFile, CopyReplacesTheTargetOnlyWhenWhole)
{
    DemoFolders f;
    ASSERT_TRUE(test_write_file(f.user() + "t/lastlap.rqdemo", std::string(5000, 'L')));
    ASSERT_TRUE(test_write_file(f.user() + "t/fastlap.rqdemo", "old"));
    ASSERT_TRUE(demo_copy_file("@t/lastlap.rqdemo", "@t/fastlap.rqdemo"));
    EXPECT_EQ(test_read_file(f.user() + "t/fastlap.rqdemo"), std::string(5000, 'L'));

    // Nothing to copy: the old fastest lap stays.
    EXPECT_FALSE(demo_copy_file("@t/none.rqdemo", "@t/fastlap.rqdemo"));
    EXPECT_EQ(test_read_file(f.user() + "t/fastlap.rqdemo"), std::string(5000, 'L'));
    // The target cannot be written (a folder of that name): no temporary left.
    ASSERT_EQ(std::system(("mkdir -p '" + f.user() + "t/dir.rqdemo'").c_str()), 0);
    EXPECT_FALSE(demo_copy_file("@t/lastlap.rqdemo", "@t/dir.rqdemo"));
    EXPECT_FALSE(std::filesystem::exists(f.user() + "t/dir.rqdemo.tmp"));
}

TEST(DemoFile, CatalogueListsDemosByBaseName)
{
    DemoFolders f;
    ASSERT_TRUE(test_write_file(f.data + "/demos/zeta.rqdemo", "x"));
    ASSERT_TRUE(test_write_file(f.data + "/demos/alpha.rqdemo", "x"));
    ASSERT_TRUE(test_write_file(f.data + "/demos/notes.txt", "x"));
    ASSERT_TRUE(test_write_file(f.user() + "demos/mine.rqdemo", "x"));
    ASSERT_TRUE(test_write_file(f.data + "/other/stray.rqdemo", "x"));
    data_paths_reset();
    std::vector<DemoEntry> c = demo_catalogue();
    ASSERT_EQ(c.size(), 3u);
    EXPECT_EQ(c[0].label, "alpha");
    EXPECT_EQ(c[0].path, "demos/alpha.rqdemo");
    EXPECT_EQ(c[1].label, "mine");
    EXPECT_EQ(c[2].label, "zeta");
}
