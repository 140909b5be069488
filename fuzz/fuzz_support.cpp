/*
 * Splits one fuzz input into several file parts and manages a scratch data folder that the fuzz
 * targets write those parts into. fuzz_data_folder creates the folder on its first call, points
 * RQ_HOME and XDG_DATA_HOME at it and registers its removal at exit. fuzz_put_file, fuzz_game_data
 * and fuzz_small_track all go through fuzz_data_folder, so whichever runs first creates the
 * folder. fuzz_game_data and fuzz_small_track call data_paths_reset after they change the folder's
 * contents; fuzz_put_file does not, so a caller that writes single files resets or rebuilds as it
 * needs.
 */
#include "fuzz_support.h"

#include "files/stream.h"
#include "track/track.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

// fuzz_split measures this with strlen, so the terminating NUL is never part of a match.
const char FUZZ_PART_SEPARATOR[] = "\n-----8<-----\n";

std::vector<FuzzPart> fuzz_split(const uint8_t* data, size_t size, size_t max_parts)
{
    // All max_parts entries exist from the start, so callers may index any part; unfilled ones
    // keep a null pointer and size 0 until the loop sets them.
    std::vector<FuzzPart> parts(max_parts);
    const size_t sep = std::strlen(FUZZ_PART_SEPARATOR);
    size_t at = 0;
    for (size_t k = 0; k < max_parts; k++) {
        const void* hit = nullptr;
        // The last part never searches, so it keeps any further separators; the search is also
        // skipped when fewer bytes than the separator remain.
        if (k + 1 < max_parts && size - at >= sep)
            hit = memmem(data + at, size - at, FUZZ_PART_SEPARATOR, sep);
        // Example: "a" + separator + "b" split into 3 parts: part 0 is "a" (size 1), at becomes
        // 15, part 1 finds no hit and runs to the end as "b", part 2 is empty.
        size_t end = hit ? size_t(static_cast<const uint8_t*>(hit) - data) : size;
        parts[k].data = data + at;
        parts[k].size = end - at;
        if (!hit) {
            // Parts after the last one found point at the end of the input with size zero, so
            // their pointer is never null.
            for (size_t rest = k + 1; rest < max_parts; rest++)
                parts[rest].data = data + size;
            break;
        }
        // The next part starts just past the separator.
        at = end + sep;
    }
    return parts;
}

namespace {

// Empty until fuzz_data_folder first runs; remove_scratch reads it at exit.
std::string scratch_folder;

// nftw calls this for every entry; a non-zero result from remove stops the walk.
int remove_entry(const char* path, const struct stat*, int, struct FTW*) { return std::remove(path); }

// The scratch folder goes when the process ends normally (a fuzzer that
// stops on a fault leaves it for a look).
void remove_scratch() { nftw(scratch_folder.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS); }

}  // namespace

const std::string& fuzz_data_folder()
{
    // A reference, so the created path is stored in the namespace variable and later calls return
    // it.
    std::string& folder = scratch_folder;
    if (folder.empty()) {
        // mkdtemp rewrites the XXXXXX in place, which is why this is a writable array and not a
        // pointer to a literal.
        char tmpl[] = "/tmp/kestrum-fuzz-XXXXXX";
        if (!mkdtemp(tmpl)) {
            std::perror("mkdtemp");
            // Without a folder no target can run, so the process stops.
            std::abort();
        }
        // The trailing "/" lets callers append file names directly.
        folder = std::string(tmpl) + "/";
        setenv("RQ_HOME", folder.c_str(), 1);
        setenv("XDG_DATA_HOME", (folder + "user").c_str(), 1);
        // Called only after both variables are set.
        data_paths_reset();
        // Registered once, because this branch runs only on the call that creates the folder.
        std::atexit(remove_scratch);
    }
    return folder;
}

void fuzz_put_file(const std::string& name, const FuzzPart* part)
{
    std::string path = fuzz_data_folder() + name;
    // Only the text before the first "/" is made as a folder, so one level is supported; mkdir
    // failing because the folder already exists is ignored.
    size_t slash = name.find('/');
    if (slash != std::string::npos)
        mkdir((fuzz_data_folder() + name.substr(0, slash)).c_str(), 0755);
    // A null part deletes the file, so a file written for an earlier input does not linger into
    // the next run.
    if (!part) {
        std::remove(path.c_str());
        return;
    }
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        std::abort();
    // A zero-size part still creates an empty file; fwrite is skipped because the data pointer may
    // then be null.
    if (part->size)
        std::fwrite(part->data, 1, part->size, f);
    std::fclose(f);
}

bool fuzz_game_data()
{
    const std::string& folder = fuzz_data_folder();
    DIR* dir = opendir(KESTRUM_GAME_DIR);
    if (!dir)
        return false;
    bool any = false;
    while (dirent* e = readdir(dir)) {
        std::string name = e->d_name;
        // Names must be longer than four characters, so a file named exactly ".saf" is skipped.
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".saf") == 0)
            any |= symlink((std::string(KESTRUM_GAME_DIR) + "/" + name).c_str(), (folder + name).c_str()) == 0;
    }
    closedir(dir);
    // Reset once, after all links are made.
    data_paths_reset();
    return any;
}

bool fuzz_small_track()
{
    // Wraps a string as a FuzzPart so each file below goes through fuzz_put_file.
    auto put = [](const std::string& name, const std::string& bytes) {
        FuzzPart part{reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()};
        fuzz_put_file(name, &part);
    };
    put("fz/terrain.hf", "3 4 0 10\n");
    // The 17 x 17 x 3 bytes of one shade match the 17 x 17 vertices given in the header.
    put("fz/shading.ppm", "P6 17 17 255\n" + std::string(17 * 17 * 3, char(200)));
    put("fz/texturelist", "1.0 5 15 @ground/dirt.png\n");
    // 64 zero bytes: every tile uses surface 0, the one surface of the texturelist.
    put("fz/tilemap", std::string(8 * 8, char(0)));
    // Two starting places and three checkpoints; both the first and the normal lap run gates 0, 1,
    // 2.
    put("fz/timing_gates",
        "startinggate:\n[10 0 20] 0\n[13 0 20] 0\n"
        "checkpoints:\n5 [30 0 10] [1 0 0]\n5 [50 0 30] [0 0 1]\n5 [30 0 50] [-1 0 0]\n"
        "firstlap: 0 1 2\nnormallap: 0 1 2\n");
    data_paths_reset();
    // False when the catalogue fails to build or does not list "fz".
    return track_catalogue_build() && track_find("fz") >= 0;
}
