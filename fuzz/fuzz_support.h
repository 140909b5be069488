// What the fuzz targets share: a scratch data folder that "@" names find,
// and inputs that stand for several files at once.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The line that separates the files of a multi-file input. Seeds put it
// between the parts; a mutation that breaks it only merges two parts.
extern const char FUZZ_PART_SEPARATOR[];

// One file of a multi-file input (a view into the input's bytes).
struct FuzzPart {
    const uint8_t* data = nullptr;
    size_t size = 0;
    std::string text() const { return std::string(reinterpret_cast<const char*>(data), size); }
};

// Splits an input at every separator into at most `max_parts` parts (the
// last keeps any further separators). Missing parts are empty.
std::vector<FuzzPart> fuzz_split(const uint8_t* data, size_t size, size_t max_parts);

// A fresh scratch folder made once per process: RQ_HOME points at it (so
// "@name" finds files written there) and the user folder lies inside it.
// "/"-terminated; removed when the process ends normally.
const std::string& fuzz_data_folder();

// Links the archives of the game data set built beside the fuzz targets
// into the scratch data folder, so "@" names find the shipped bikes and
// tracks too. False when the data set is not built.
bool fuzz_game_data();

// A small flat course "fz" in the scratch data folder (17 x 17 vertices,
// one surface, two starting places, three gates) that loads as any track
// does; the track catalogue is rebuilt. False when the catalogue lacks it.
bool fuzz_small_track();

// Writes (or, for a null part, removes) a file of the scratch data folder;
// `name` is relative to it and may hold one folder level.
void fuzz_put_file(const std::string& name, const FuzzPart* part);
