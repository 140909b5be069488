// Surface types: the tileinfo and texturelist readers, roost tokens, curve
// evaluation and transition codes.
#include <gtest/gtest.h>

#include <cmath>

#include "files/stream.h"
#include "track/surface.h"
#include "track/terrain.h"
#include "track/track_fixture.h"

namespace {

// Writes the text to a scratch file named tileinfo, opens it as a stream and reads it into a fresh
// field; a failed open or read is only recorded as a non-fatal failure, so the calling test goes
// on with whatever the field holds.
std::unique_ptr<HeightField> read_tileinfo(const std::string& text)
{
    std::string path = test_scratch_dir("surface-tileinfo") + "tileinfo";
    test_write_file(path, text);
    auto hf = make_field();
    Stream* s = stream_open(path.c_str(), "rb");
    EXPECT_TRUE(s);
    EXPECT_TRUE(surface_read_tileinfo(hf.get(), s));
    stream_close(s);
    return hf;
}

TEST(Tileinfo, SortsCurvesAndAppliesDefaults)
{
    MessageCatcher msgs;
    // The input mixes a leading indent, a CRLF line end, a blank line, curve points out of speed
    // order, a negative coefficient and a friction line after the last addtile, yet exactly two
    // types come out.
    auto hf = read_tileinfo(
        "  texture @ground/dirt.png\r\n"
        "friction 0.9 10\n"
        "friction -1 2\n"
        "roll_resist 3 9 20\n"
        "roll_resist 2 -4 0\n"
        "\n"
        "addtile\n"
        "texture @ground/grass.png\n"
        "addtile\n"
        "friction 0.1 1\n");  // after the last addtile: no tile
    ASSERT_EQ(hf->surface_count, 2);
    const SurfaceType& dirt = hf->surfaces[0];
    EXPECT_EQ(dirt.texture_name, "@ground/dirt.png");
    // Friction points come back sorted by speed (2 before 10), the -1 coefficient reads as 0, and
    // the unused third slot keeps speed 0.
    EXPECT_FLOAT_EQ(dirt.friction[0].speed, 2);
    EXPECT_FLOAT_EQ(dirt.friction[0].coefficient, 0);
    EXPECT_FLOAT_EQ(dirt.friction[1].speed, 10);
    EXPECT_FLOAT_EQ(dirt.friction[2].speed, 0);
    // The rolling point written at speed 0 reads back at 1/1048576, and its negative b of -4 as 0.
    EXPECT_FLOAT_EQ(dirt.rolling[0].speed, 1.0f / 1048576.0f);
    EXPECT_FLOAT_EQ(dirt.rolling[0].b, 0);
    EXPECT_FLOAT_EQ(dirt.rolling[1].speed, 20);
    EXPECT_EQ(dirt.roost[0].kind, 0);
    const SurfaceType& grass = hf->surfaces[1];
    // grass sets no curves, so it rides on the defaults: grip 1 at speed squared 1000, and rolling
    // a 5 and b 15 at speed 50.
    EXPECT_FLOAT_EQ(surface_friction(&grass, 1000), 1.0f);
    float a, b;
    surface_rolling(&grass, 50, &a, &b);
    EXPECT_FLOAT_EQ(a, 5);
    EXPECT_FLOAT_EQ(b, 15);
    EXPECT_TRUE(msgs.all().empty()) << msgs.all();
}

TEST(Tileinfo, WarnsAboutBadLinesAndKeepsGoing)
{
    MessageCatcher msgs;
    // A friction line with one number, a roll_resist line with two and an unknown word each warn
    // once and are skipped; the nine points of each curve and the five roost lines after them
    // overrun the per-type limits, and each limit warns only once.
    std::string text = "friction 1\nroll_resist 1 2\nbogus 3\n";
    for (int k = 0; k < 9; k++)
        text += "friction 1 " + std::to_string(k + 1) + "\nroll_resist 1 1 " + std::to_string(k + 1) + "\n";
    for (int k = 0; k < 5; k++)
        text += "roost count=1\n";
    text += "addtile\n";
    auto hf = read_tileinfo(text);
    EXPECT_EQ(hf->surface_count, 1);
    EXPECT_EQ(caught_messages(), (std::vector<std::string>{
                                     "tileinfo warning: bad friction parameters\n",
                                     "tileinfo warning: bad roll_resist parameters\n",
                                     "tileinfo warning: Unknown identifier 'bogus'\n",
                                     "tileinfo warning: too many friction points\n",
                                     "tileinfo warning: too many roll_resist points\n",
                                     "tileinfo warning: too many roost types\n"}));
    // Point k holds speed k + 1, so speed 8 in slot 7 shows the first eight friction points were
    // kept and the ninth was dropped.
    EXPECT_FLOAT_EQ(hf->surfaces[0].friction[7].speed, 8);
}

// Numbers beyond a float are refused with the usual warning: an infinite
// roost count or grip would spawn particles or push bikes without end.
TEST(Tileinfo, NumbersBeyondAFloatAreRefused)
{
    MessageCatcher msgs;
    // 1e99 does not fit a float and nan is no number; the roost line warns about its count but
    // still applies size=2.
    auto hf = read_tileinfo("friction 1e99 2\nroll_resist 1 nan 3\nroost count=1e99 size=2\naddtile\n");
    EXPECT_EQ(caught_messages(), (std::vector<std::string>{"tileinfo warning: bad friction parameters\n",
                                                           "tileinfo warning: bad roll_resist parameters\n",
                                                           "tileinfo warning: bad count\n"}));
    const SurfaceType& t = hf->surfaces[0];
    EXPECT_TRUE(std::isfinite(t.roost[0].count));
    EXPECT_FLOAT_EQ(t.roost[0].size, 2);
    // The refused friction line leaves the curve at its default, so grip stays 1 at speed squared
    // 4.
    EXPECT_FLOAT_EQ(surface_friction(&t, 4), 1.0f);
}

TEST(Tileinfo, WithoutAnyTileGivesOneDefaultType)
{
    // Without an addtile line the reader still yields one type, but it takes neither the texture
    // nor the friction from the text: its name is empty and its grip at speed squared 9 is 1.
    auto hf = read_tileinfo("texture @x.png\nfriction 0.5 3\n");
    ASSERT_EQ(hf->surface_count, 1);
    EXPECT_EQ(hf->surfaces[0].texture_name, "");
    EXPECT_FLOAT_EQ(surface_friction(&hf->surfaces[0], 9), 1.0f);
}

TEST(Tileinfo, StopsAfterTheLastPossibleTile)
{
    std::string text;
    // 257 tiles are written; only the 257th has coefficient 9, so slot 255 holding 1 shows that
    // the 257th tile was dropped, not written over the 256th.
    for (int k = 0; k < 257; k++)
        text += "friction " + std::to_string(k == 256 ? 9 : 1) + " 1\naddtile\n";
    auto hf = read_tileinfo(text);
    EXPECT_EQ(hf->surface_count, 256);
    EXPECT_FLOAT_EQ(hf->surfaces[255].friction[0].coefficient, 1);
}

TEST(RoostTokens, ParseQuotesKindsColoursAndFades)
{
    MessageCatcher msgs;
    // The quoted token keeps its space; r=300 wraps to 300 & 0xff = 44, g=-1 reads as 255,
    // fade_a=-256 reads as -2 and fade_r=383 as 2.
    auto hf = read_tileinfo(
        "roost splash=0 count=2.5 \"texture=@my roost.png\" r=300 g=-1 fade_a=-256 fade_r=383 size=0.5\n"
        "roost splash=1 dig=x wobble=3 r=1e300 fade_g=nan\n"
        "addtile\n");
    const RoostType& dirt = hf->surfaces[0].roost[0];
    EXPECT_EQ(dirt.kind, 1);
    EXPECT_FLOAT_EQ(dirt.count, 2.5f);
    EXPECT_EQ(dirt.texture_name, "@my roost.png");
    EXPECT_EQ(dirt.colour[0], 300 & 0xff);
    EXPECT_EQ(dirt.colour[1], 255);
    EXPECT_EQ(dirt.colour[3], 255);
    EXPECT_EQ(dirt.fade[3], -2);
    EXPECT_EQ(dirt.fade[0], 2);
    EXPECT_FLOAT_EQ(dirt.size, 0.5f);
    EXPECT_FLOAT_EQ(dirt.drag, 0.5f);   // untouched default
    const RoostType& splash = hf->surfaces[0].roost[1];
    // splash=0 gives kind 1 and splash=1 gives kind 2, and the third roost slot, never written,
    // keeps kind 0.
    EXPECT_EQ(splash.kind, 2);
    EXPECT_FLOAT_EQ(splash.dig, 0);
    EXPECT_EQ(hf->surfaces[0].roost[2].kind, 0);
    // Only dig and wobble warn: r=1e300 and fade_g=nan on the same line pass without a message.
    EXPECT_EQ(caught_messages(), (std::vector<std::string>{"tileinfo warning: bad dig\n",
                                                           "tileinfo warning: unknown roost parameter 'wobble=3'\n"}));
}

TEST(SurfaceCurves, InterpolateGripInSpeedSquaredAndRollingLinearly)
{
    SurfaceType t = surface_default();
    t.friction[0] = {1.0f, 2.0f};
    t.friction[1] = {0.5f, 4.0f};
    t.friction[2] = {0.0f, 0.0f};
    t.rolling[0] = {2.0f, 10.0f, 1.0f};
    t.rolling[1] = {4.0f, 30.0f, 3.0f};
    t.rolling[2] = {0, 0, 0};
    struct Case {
        float speed;
        float grip, a, b;
    };
    // surface_friction is passed speed squared and surface_rolling plain speed. Friction points at
    // speeds 2 and 4 sit at 4 and 16 in speed squared, so speed sqrt(10) gives (10 - 4) / 12 = 0.5
    // of the way, grip 0.75; rolling points at speeds 1 and 3 make speed 2 the halfway point, a 3
    // and b 20.
    const Case cases[] = {
        {0.0f, 1.0f, 2.0f, 10.0f},           // below the first point
        {2.0f, 1.0f, 3.0f, 20.0f},           // speed^2 4 of 4..16: t = 0; rolling t = 0.5
        {std::sqrt(10.0f), 0.75f, 4.0f, 30.0f},  // grip halfway in speed^2
        {4.0f, 0.5f, 4.0f, 30.0f},
        {100.0f, 0.5f, 4.0f, 30.0f},         // beyond the last point
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.speed);
        EXPECT_NEAR(surface_friction(&t, c.speed * c.speed), c.grip, 1e-5);
        float a, b;
        surface_rolling(&t, c.speed, &a, &b);
        EXPECT_NEAR(a, c.a, 1e-5);
        EXPECT_NEAR(b, c.b, 1e-5);
    }
    // All eight points used: the last coefficient holds beyond them.
    for (int i = 0; i < SURFACE_CURVE_POINTS; i++)
        t.friction[i] = {float(i), float(i + 1)};
    // Slot 7 holds coefficient 7 at speed 8, far below 1e6.
    EXPECT_FLOAT_EQ(surface_friction(&t, 1e6f), 7.0f);
}

TEST(Texturelist, ReadsOneTypePerLineWithDefaults)
{
    std::string path = test_scratch_dir("surface-texturelist") + "texturelist";
    // Each line holds an optional grip, rolling a and rolling b, then a name, which gets an '@'
    // prefix; the blank line adds no type, and a name with a space is kept whole.
    test_write_file(path, "0.8 3 12 ground/mud.png\n\n   ground/plain name.png\n-0.5 -3 -12 ground/below.png\n"
                          "ground/last.png");
    auto hf = make_field();
    Stream* s = stream_open(path.c_str(), "rb");
    ASSERT_TRUE(s);
    surface_read_texturelist(hf.get(), s);
    stream_close(s);
    ASSERT_EQ(hf->surface_count, 4);
    EXPECT_EQ(hf->surfaces[0].texture_name, "@ground/mud.png");
    EXPECT_FLOAT_EQ(surface_friction(&hf->surfaces[0], 400), 0.8f);
    float a, b;
    surface_rolling(&hf->surfaces[0], 9, &a, &b);
    EXPECT_FLOAT_EQ(a, 3);
    EXPECT_FLOAT_EQ(b, 12);
    // A type given numbers gets a first roost of kind 1 and a second of kind 0.
    EXPECT_EQ(hf->surfaces[0].roost[0].kind, 1);
    EXPECT_EQ(hf->surfaces[0].roost[1].kind, 0);
    EXPECT_EQ(hf->surfaces[1].texture_name, "@ground/plain name.png");
    // A line with only a name rides with grip 1.
    EXPECT_FLOAT_EQ(surface_friction(&hf->surfaces[1], 1), 1.0f);
    // Numbers below zero stop at zero: no grip, no rolling resistance.
    EXPECT_FLOAT_EQ(surface_friction(&hf->surfaces[2], 400), 0.0f);
    surface_rolling(&hf->surfaces[2], 9, &a, &b);
    EXPECT_FLOAT_EQ(a, 0);
    EXPECT_FLOAT_EQ(b, 0);
    EXPECT_EQ(hf->surfaces[3].texture_name, "@ground/last.pn");  // the last character always goes
}

TEST(SurfaceTransitions, CodesFollowTheTextureNames)
{
    auto hf = read_tileinfo(
        "texture @g/dirt.png\naddtile\n"
        "texture @g/grass.png\naddtile\n"
        "texture @g/dirt-alt2.png\naddtile\n"
        "texture @g/dirt-grass-0110.png\naddtile\n"
        "texture @g/grass-dirt.png\naddtile\n"
        "texture @g/grass-rock-1000.png\naddtile\n"
        "texture @g/rock-dirt-1111.png\naddtile\n"
        "texture @g/alt1/dirt-grass-0110.png\naddtile\n");  // another drawing, the same code
    // Each expected value packs a first material in bits 16 and up and a second in bits 8 to 15,
    // with a low byte below them; in dirt-grass-0110 that low byte is 6, the digits 0110 read as
    // binary. An -alt suffix or a subdirectory gives the same code as the base name.
    const int expect[] = {(0 << 16) | (0 << 8), (1 << 16) | (1 << 8), (0 << 16) | (0 << 8),
                          (0 << 16) | (1 << 8) | 6, (1 << 16) | (0 << 8), -256, (6 << 16) | (6 << 8),
                          (0 << 16) | (1 << 8) | 6};
    for (int i = 0; i < 8; i++)
        EXPECT_EQ(hf->surfaces[i].transition, expect[i]) << i;

    // The corners the codes give, north-west, north-east, south-west,
    // south-east: the digits in reading order.
    const int corners[][4] = {{0, 0, 0, 0}, {1, 1, 1, 1}, {0, 0, 0, 0}, {0, 1, 1, 0}, {1, 1, 1, 1}, {-1, -1, -1, -1}};
    for (int i = 0; i < 6; i++)
        for (int k = 0; k < 4; k++)
            EXPECT_EQ(surface_corner_material(&hf->surfaces[i], k), corners[i][k]) << i << " corner " << k;
}

}  // namespace
