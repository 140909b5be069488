// Search folders, the file index over them and their ".saf" archives, and
// opening "@" names through that index.
#include "files/archive.h"
#include "files/stream_internal.h"
#include "platform/log.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <pwd.h>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// One openable name: the bytes live in disk_path at offset for size bytes (offset 0 and the whole
// file for loose files). name is the path relative to its search folder, or the member name inside
// an archive. Among equal names the lower priority sorts first and is tried first.
struct IndexRecord {
    std::string disk_path;
    std::string name;
    long offset;
    long size;
    int priority;
};

// Built lazily: built guards folders and indexed guards index, names and problems, so each is
// computed once until data_paths_reset.
struct DataPaths {
    bool built = false;
    std::vector<std::string> folders;
    bool indexed = false;
    std::vector<IndexRecord> index;
    // The distinct names of index in its sorted order.
    std::vector<std::string> names;
    std::vector<std::string> problems;  // archives left out of the index, as messages
};

DataPaths paths;

// Turns backslashes into slashes, collapses runs of slashes and ends with exactly one slash, e.g.
// "a\\b//c" gives "a/b/c/"; an empty path gives "/".
std::string normalise_folder(std::string p)
{
    std::replace(p.begin(), p.end(), '\\', '/');
    std::string out;
    for (char c : p) {
        if (c == '/' && !out.empty() && out.back() == '/')
            continue;
        out.push_back(c);
    }
    if (out.empty() || out.back() != '/')
        out.push_back('/');
    return out;
}

std::string executable_folder()
{
    char buf[4096];
    // readlink does not add a terminator, hence the room kept for one and the assignment below.
    // "/opt/k/bin/game" yields "/opt/k/bin/".
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return "./";
    buf[n] = 0;
    std::string p = buf;
    size_t slash = p.rfind('/');
    return slash == std::string::npos ? "./" : p.substr(0, slash + 1);
}

// $XDG_DATA_HOME/kestrum/, else ~/.local/share/kestrum/; "" when there is
// no home folder at all.
std::string find_user_folder()
{
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && xdg[0] == '/')  // relative values are to be ignored
        return normalise_folder(std::string(xdg) + "/kestrum/");
    const char* home = std::getenv("HOME");
    if (!home || !*home) {
        // With HOME unset or empty, the password database entry for this user supplies the home
        // folder.
        const passwd* pw = getpwuid(getuid());
        home = pw ? pw->pw_dir : nullptr;
    }
    if (!home || !*home)
        return "";
    return normalise_folder(std::string(home) + "/.local/share/kestrum/");
}

// Folder 0 is the user folder when one is found, followed by the data folder, so folders is never
// empty. Without a home folder, folder 0 is the data folder, and user_folder returns that.
void build_folders()
{
    if (paths.built)
        return;
    paths.built = true;
    std::string user = find_user_folder();
    if (!user.empty())
        paths.folders.push_back(user);
    // An empty RQ_HOME would make the file system root the data folder.
    const char* rq = std::getenv("RQ_HOME");
    if (rq && *rq)
        paths.folders.push_back(normalise_folder(std::string(rq) + "/"));
    else
        paths.folders.push_back(normalise_folder(executable_folder()));
}

// Adds every regular file below root/rel. Folders reached twice (through
// links) are entered once, so a link loop cannot recurse forever.
void walk(const std::string& root, const std::string& rel, int priority,
          std::set<std::pair<dev_t, ino_t>>* seen, std::vector<IndexRecord>* out)
{
    DIR* d = opendir((root + rel).c_str());
    if (!d)
        return;
    // Subfolders are walked after closedir, so only one directory handle is open at a time.
    std::vector<std::string> folders;
    while (dirent* e = readdir(d)) {
        if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, ".."))
            continue;
        std::string name = rel + e->d_name;
        std::string full = root + name;
        struct stat st;
        // stat follows links, so a link counts as what it points to; dangling links and entries
        // that vanish meanwhile are skipped.
        if (stat(full.c_str(), &st) != 0)
            continue;
        if (S_ISDIR(st.st_mode)) {
            if (seen->insert({st.st_dev, st.st_ino}).second)
                folders.push_back(name + "/");
        } else if (S_ISREG(st.st_mode)) {
            // Names keep "/" separators relative to the folder, e.g. "tracks/a/b.png".
            out->push_back({full, name, 0, long(st.st_size), priority});
        }
    }
    closedir(d);
    for (const std::string& f : folders)
        walk(root, f, priority, seen, out);
}

// Adds the members of one archive; an archive with a bad header adds none
// and is named in *problems.
void read_archive(const IndexRecord& archive, int priority, std::vector<IndexRecord>* out,
                  std::vector<std::string>* problems)
{
    FILE* f = std::fopen(archive.disk_path.c_str(), "rb");
    if (!f)
        return;
    Stream* s = stream_from_file(f, 0, archive.size, false);
    std::vector<SafMember> members;
    if (saf_read_header(s, archive.size, &members)) {
        for (const SafMember& m : members)
            out->push_back({archive.disk_path, m.name, long(m.offset), long(m.size), priority});
    } else {
        problems->push_back("Can't read the archive '" + archive.name +
                            "': its list of members is damaged or cut short");
        log_printf("%s (%s)\n", problems->back().c_str(), archive.disk_path.c_str());
    }
    stream_close(s);
}

// Orders by exact, case-sensitive name, then by priority.
bool record_less(const IndexRecord& a, const IndexRecord& b)
{
    int c = a.name.compare(b.name);
    if (c != 0)
        return c < 0;
    return a.priority < b.priority;
}

void build_index()
{
    if (paths.indexed)
        return;
    paths.indexed = true;
    build_folders();
    std::vector<IndexRecord>& index = paths.index;
    // Each folder's priority is its position, so the user folder's files come before the data
    // folder's copies.
    for (size_t i = 0; i < paths.folders.size(); i++) {
        // The root goes into the seen set first, so a link back to the root is not entered again.
        std::set<std::pair<dev_t, ino_t>> seen;
        struct stat st;
        if (stat(paths.folders[i].c_str(), &st) == 0)
            seen.insert({st.st_dev, st.st_ino});
        walk(paths.folders[i], "", int(i), &seen, &index);
    }
    // Sorting first reads the archives in name order, which fixes their priorities from run to
    // run.
    std::sort(index.begin(), index.end(), record_less);
    // Archives rank after every folder: with two folders the first archive gets 3, the next 4, so
    // a loose file beats any archive member of the same name.
    int next_priority = int(paths.folders.size()) + 1;
    std::vector<IndexRecord> members;
    for (const IndexRecord& r : index) {
        // Only names ending in lower-case ".saf" count as archives; members found inside archives
        // are never opened as archives themselves.
        if (r.name.size() > 4 && r.name.compare(r.name.size() - 4, 4, ".saf") == 0)
            read_archive(r, next_priority++, &members, &paths.problems);
    }
    // The archive files themselves stay in the index next to their members.
    index.insert(index.end(), members.begin(), members.end());
    // Stable: one archive may list a name twice; its first entry wins.
    std::stable_sort(index.begin(), index.end(), record_less);
    // Equal names sit next to each other after the sort, so comparing with the last kept name
    // removes duplicates.
    for (const IndexRecord& r : index)
        if (paths.names.empty() || paths.names.back() != r.name)
            paths.names.push_back(r.name);
}

bool equal_ignoring_case(const std::string& a, const char* b, size_t blen)
{
    if (a.size() != blen)
        return false;
    for (size_t i = 0; i < blen; i++)
        if (std::tolower((unsigned char)a[i]) != std::tolower((unsigned char)b[i]))
            return false;
    return true;
}

std::string user_path(const char* name)
{
    // "@x" becomes the user folder followed by "x"; other names pass through unchanged.
    if (name[0] == '@')
        return std::string(user_folder()) + (name + 1);
    return name;
}

void make_user_folder()
{
    std::string p = user_folder();
    // Creates each prefix ending before a slash, from "/home" down to the user folder itself;
    // mkdir failures such as an existing folder are ignored.
    for (size_t i = 1; i < p.size(); i++)
        if (p[i] == '/')
            mkdir(p.substr(0, i).c_str(), 0755);
}

}  // namespace

const char* search_folder(int n)
{
    build_folders();
    if (n < 0 || size_t(n) >= paths.folders.size())
        return nullptr;
    return paths.folders[size_t(n)].c_str();
}

const char* user_folder()
{
    build_folders();
    return paths.folders[0].c_str();
}

const std::vector<std::string>& data_file_names()
{
    build_index();
    return paths.names;
}

std::vector<std::string> data_paths_problems()
{
    build_index();
    return paths.problems;
}

void data_paths_reset()
{
    // The next call rebuilds folders and index, so a changed RQ_HOME takes effect.
    paths = DataPaths();
}

std::string data_paths_use(const std::string& folder)
{
    // An empty folder selects "game" beside the executable.
    std::string data = folder.empty() ? executable_folder() + "game" : folder;
    setenv("RQ_HOME", data.c_str(), 1);
    data_paths_reset();
    return data;
}

Stream* stream_open_indexed(const char* name)
{
    build_index();
    size_t len = std::strlen(name);
    // "a.png" also matches "a.png.gz" (any case), which is opened decompressing.
    std::string gz = std::string(name) + ".gz";
    // The first usable match in index order wins: exact name, then priority. Differently cased
    // names are tried in byte order, and "a.png" sorts before "a.png.gz".
    for (const IndexRecord& r : paths.index) {
        bool plain = equal_ignoring_case(r.name, name, len);
        bool compressed = !plain && equal_ignoring_case(r.name, gz.c_str(), gz.size());
        if (!plain && !compressed)
            continue;
        FILE* f = std::fopen(r.disk_path.c_str(), "rb");
        if (!f)
            continue;  // gone since the index was built; a later copy may do
        // Plain files seek to 0; archive members seek to their offset.
        if (std::fseek(f, r.offset, SEEK_SET) != 0) {
            std::fclose(f);
            continue;
        }
        return stream_from_file(f, r.offset, r.size, compressed);
    }
    return nullptr;
}

bool file_rename(const char* old_name, const char* new_name)
{
    if (!old_name || !new_name || !*old_name || !*new_name)
        return false;
    return std::rename(user_path(old_name).c_str(), user_path(new_name).c_str()) == 0;
}

bool user_file_replace(const char* name, const std::string& bytes, std::string* error)
{
    Stream* s = stream_open_replacing(name, error);
    if (!s)
        return false;
    // The outcome is decided by stream_commit.
    stream_write(s, bytes.data(), bytes.size());
    return stream_commit(s, error);
}

bool open_user_folder()
{
    make_user_folder();
    std::string p = user_folder();
    // Drops the trailing slash, except on "/" itself.
    if (p.size() > 1 && p.back() == '/')
        p.pop_back();
    // The browser outlives us: a middle process exits at once and is
    // reaped here, so the opener never becomes our zombie.
    pid_t pid = fork();
    if (pid < 0)
        return false;
    if (pid == 0) {
        // The grandchild runs the opener; 127 reports that exec failed.
        if (fork() == 0) {
            execlp("xdg-open", "xdg-open", p.c_str(), (char*)nullptr);
            _exit(127);
        }
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // This reports only that the middle process exited cleanly, not whether xdg-open succeeded.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool user_folder_create()
{
    // True when the user folder exists as a folder afterwards, whether it was made now or before.
    make_user_folder();
    struct stat st;
    return stat(user_folder(), &st) == 0 && S_ISDIR(st.st_mode);
}
