// The shipped tracks as the builder made them: each loads cleanly, and the
// ground under its centre line is continuous and rideable.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <tuple>

#include "../../tools/kestrum-data/courses.h"
#include "files/image.h"
#include "files/stream.h"
#include "track/terrain.h"
#include "track/track_fixture.h"

namespace {

// The shipped tracks' grounds as the game loads them; every test skips when
// the data set is not built.
class ShippedTracks : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!data.ready)
            GTEST_SKIP() << "game data not built (target game_data)";
    }
    // A course's ground, or null (with a failure) when it does not load.
    std::unique_ptr<HeightField> ground(const Course& c)
    {
        auto hf = make_field();
        if (!terrain_load(hf.get(), ("@" + c.name).c_str())) {
            ADD_FAILURE() << c.name << " does not load";
            return nullptr;
        }
        return hf;
    }
    GameDataScope data;
};

TEST_F(ShippedTracks, LoadWithoutAnyWarning)
{
    for (const Course& c : courses_all()) {
        SCOPED_TRACE(c.name);
        MessageCatcher msgs;
        auto hf = make_field();
        ASSERT_TRUE(terrain_load(hf.get(), ("@" + c.name).c_str()));
        EXPECT_TRUE(caught_messages().empty()) << msgs.all();
        EXPECT_EQ(hf->order, c.order);
        EXPECT_FLOAT_EQ(hf->spacing, float(c.spacing));
        for (int t = 0; t < hf->surface_count; t++)
            EXPECT_GE(hf->surfaces[t].transition, 0) << hf->surfaces[t].texture_name << " names no material";
    }
}

// The plain type showing a material whose texture is called name.
int plain_type(const HeightField* hf, const std::string& name)
{
    for (int t = 0; t < hf->surface_count; t++)
        if (hf->surfaces[t].texture_name == "@ground/" + name + ".png")
            return t;
    return -1;
}

bool same_physics(const SurfaceType& a, const SurfaceType& b)
{
    for (int k = 0; k < SURFACE_CURVE_POINTS; k++)
        if (a.friction[k].coefficient != b.friction[k].coefficient || a.friction[k].speed != b.friction[k].speed ||
            a.rolling[k].a != b.rolling[k].a || a.rolling[k].b != b.rolling[k].b || a.rolling[k].speed != b.rolling[k].speed)
            return false;
    for (int k = 0; k < SURFACE_ROOST_TYPES; k++)
        if (a.roost[k].kind != b.roost[k].kind || a.roost[k].count != b.roost[k].count ||
            a.roost[k].dig != b.roost[k].dig || a.roost[k].size != b.roost[k].size)
            return false;
    return true;
}

TEST_F(ShippedTracks, NeighbouringTilesAgreeAtSharedCorners)
{
    for (const Course& c : courses_all()) {
        SCOPED_TRACE(c.name);
        auto hf = ground(c);
        ASSERT_TRUE(hf);
        int tiles = 1 << hf->order;
        auto corner = [&](int col, int row, int k) {
            return surface_corner_material(&hf->surfaces[hf->tilemap[size_t(row) * size_t(tiles) + size_t(col)]], k);
        };
        int disagree = 0, transitions = 0;
        for (int row = 0; row < tiles; row++)
            for (int col = 0; col < tiles; col++) {
                // North-west, north-east, south-west, south-east.
                if (col + 1 < tiles)
                    disagree += corner(col, row, 1) != corner(col + 1, row, 0) ||
                                corner(col, row, 3) != corner(col + 1, row, 2);
                if (row + 1 < tiles)
                    disagree += corner(col, row, 2) != corner(col, row + 1, 0) ||
                                corner(col, row, 3) != corner(col, row + 1, 1);
                transitions += corner(col, row, 0) != corner(col, row, 1) || corner(col, row, 0) != corner(col, row, 2) ||
                               corner(col, row, 0) != corner(col, row, 3);
            }
        EXPECT_EQ(disagree, 0);
        EXPECT_GT(transitions, tiles) << "the ground has edges between surfaces";

        // A transition rides as the material of most of its corners, either
        // of its two on a half-and-half tile.
        for (int t = 0; t < hf->surface_count; t++) {
            const SurfaceType& type = hf->surfaces[t];
            int count[SURFACE_MAX_TYPES] = {};
            for (int k = 0; k < 4; k++)
                count[surface_corner_material(&type, k)]++;
            bool fits = false;
            for (int m = 0; m < hf->surface_count; m++)
                fits = fits || (count[m] >= 2 && same_physics(type, hf->surfaces[m]));
            EXPECT_TRUE(fits) << type.texture_name;
        }
    }
}

TEST_F(ShippedTracks, NeighbouringTilePicturesMeetWithoutASeam)
{
    // The ground shows each tile picture from 1/16 to 15/16 and filters
    // across the boundary, so where two tiles meet, the texels either side
    // of it must be the same in both pictures: the left one's last shown
    // texel and first margin texel, the right one's margin and first shown.
    for (const Course& c : courses_all()) {
        SCOPED_TRACE(c.name);
        auto hf = ground(c);
        ASSERT_TRUE(hf);
        std::map<int, ImageBuffer> pictures;
        auto picture = [&](int type) -> const ImageBuffer& {
            auto it = pictures.find(type);
            if (it == pictures.end()) {
                ImageBuffer im;
                EXPECT_EQ(image_load_texture(hf->surfaces[type].texture_name.c_str(), &im, nullptr),
                          IMAGE_LOAD_PICTURE);
                it = pictures.emplace(type, std::move(im)).first;
            }
            return it->second;
        };
        int tiles = 1 << hf->order;
        // Neighbour pairs as the tilemap has them: across x (false), across z (true).
        std::set<std::tuple<int, int, bool>> pairs;
        for (int row = 0; row < tiles; row++)
            for (int col = 0; col < tiles; col++) {
                int here = hf->tilemap[size_t(row) * size_t(tiles) + size_t(col)];
                if (col + 1 < tiles)
                    pairs.insert({here, hf->tilemap[size_t(row) * size_t(tiles) + size_t(col + 1)], false});
                if (row + 1 < tiles)
                    pairs.insert({here, hf->tilemap[size_t(row + 1) * size_t(tiles) + size_t(col)], true});
            }
        int worst = 0;
        std::string where;
        for (const auto& [first, second, down] : pairs) {
            const ImageBuffer& a = picture(first);
            const ImageBuffer& b = picture(second);
            ASSERT_EQ(a.width, 128);
            ASSERT_EQ(b.width, 128);
            for (int along = 8; along < 120; along++)
                for (int k = 0; k < 2; k++) {
                    // a's texel 119 + k against b's texel 7 + k.
                    int ax = down ? along : 119 + k, ay = down ? 119 + k : along;
                    int bx = down ? along : 7 + k, by = down ? 7 + k : along;
                    for (int ch = 0; ch < 3; ch++) {
                        int d = std::abs(a.pixels[(size_t(ay) * 128 + size_t(ax)) * size_t(a.channels) + size_t(ch)] -
                                         b.pixels[(size_t(by) * 128 + size_t(bx)) * size_t(b.channels) + size_t(ch)]);
                        if (d > worst) {
                            worst = d;
                            where = hf->surfaces[first].texture_name + (down ? " above " : " left of ") +
                                    hf->surfaces[second].texture_name;
                        }
                    }
                }
        }
        EXPECT_LE(worst, 2) << where;
    }
}

TEST_F(ShippedTracks, CentreLineIsRideable)
{
    // A tyre of about 1 ft radius meets at most this rise within one foot
    // anywhere it rides (the course's steepest face plus the shading of
    // quantised heights), and nothing on the course may hide a step.
    const double step = 0.5;
    for (const Course& c : courses_all()) {
        SCOPED_TRACE(c.name);
        auto hf = ground(c);
        ASSERT_TRUE(hf);
        std::vector<CourseSample> line = course_sample(c, step);
        int grass = plain_type(hf.get(), "grass");
        ASSERT_GE(grass, 0);
        for (double lane : {0.0, -1.0 / 3, 1.0 / 3}) {
            SCOPED_TRACE(lane);
            double worst = 0, worst_s = 0;
            int off_course = 0;
            for (size_t i = 0; i < line.size(); i++) {
                const CourseSample& a = line[i];
                const CourseSample& b = line[(i + 1) % line.size()];
                // Offset across the course, right of travel.
                double ax = a.x - a.tz * lane * a.width, az = a.z + a.tx * lane * a.width;
                double bx = b.x - b.tz * lane * b.width, bz = b.z + b.tx * lane * b.width;
                double run = std::hypot(bx - ax, bz - az);
                float ha = terrain_height(hf.get(), ax, az), hb = terrain_height(hf.get(), bx, bz);
                ASSERT_TRUE(std::isfinite(ha));
                double slope = std::fabs(hb - ha) / std::max(run, 1e-3);
                if (slope > worst) {
                    worst = slope;
                    worst_s = a.s;
                }
                // Riding as grass: the line has left the course.
                if (same_physics(hf->surfaces[surface_at(hf.get(), ax, az)], hf->surfaces[grass]))
                    off_course++;
            }
            EXPECT_LE(worst, c.max_slope + 0.05) << "steepest at s = " << worst_s;
            EXPECT_EQ(off_course, 0);
        }
    }
}

// Height of the ground along the centre line at arc length s.
float height_along(const HeightField* hf, const std::vector<CourseSample>& line, double s)
{
    double total = line.size() * (line[1].s - line[0].s);
    s = std::fmod(s + total, total);
    size_t i = size_t(s / (line[1].s - line[0].s)) % line.size();
    return terrain_height(hf, line[i].x, line[i].z);
}

TEST_F(ShippedTracks, DoublesAreClearedAtRaceSpeed)
{
    // A 250 leaves a double at 35-45 ft/s. Flying off the lip along the
    // face's own angle (gravity 32 ft/s^2), it must clear the gap from about
    // 38 ft/s up and still come down on the landing at 45 ft/s.
    for (const Course& c : courses_all()) {
        SCOPED_TRACE(c.name);
        auto hf = ground(c);
        ASSERT_TRUE(hf);
        std::vector<double> point_s;
        std::vector<CourseSample> line = course_sample(c, 0.5, &point_s);
        for (const CourseFeature& f : c.features) {
            if (f.kind != FeatureKind::Double)
                continue;
            double lip = course_feature_start(f, point_s) + f.face;
            double h0 = height_along(hf.get(), line, lip - 0.5);
            double angle = std::atan((h0 - height_along(hf.get(), line, lip - 2.5)) / 2.0);
            for (double speed : {38.0, 45.0}) {
                SCOPED_TRACE(speed);
                double vx = speed * std::cos(angle), vy = speed * std::sin(angle);
                double landed = -1;
                for (double t = 0.05; t < 3; t += 0.002) {
                    double x = vx * t, y = h0 + vy * t - 16 * t * t;
                    if (vy - 32 * t < 0 && y <= height_along(hf.get(), line, lip + x)) {
                        landed = x;
                        break;
                    }
                }
                EXPECT_GE(landed, f.gap - 3) << "short of the landing";
                EXPECT_LE(landed, f.gap + 3 + f.landing) << "past the landing";
            }
        }
    }
}

}  // namespace
