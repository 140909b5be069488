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

// Writes (or, for a null part, removes) a file of the scratch data folder;
// `name` is relative to it and may hold one folder level.
void fuzz_put_file(const std::string& name, const FuzzPart* part);
