// Streams over plain files, archive members and gzip data. The search
// folders and "@" names live in data_paths.cpp; formatted reading in
// stream_scanf.cpp; inflation in gzip.cpp.
#include "files/stream.h"
#include "files/stream_internal.h"

#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A mode is read-only when it contains "r" and no "+"; other modes create folders and never fall
// back to ".gz".
bool mode_is_read_only(const char* mode)
{
    return std::strchr(mode, 'r') && !std::strchr(mode, '+');
}

// Creates every missing folder along a file path.
void make_parent_folders(const std::string& path)
{
    // Paths of 1024 bytes or more create no folders.
    if (path.size() >= 1024)
        return;
    // Starting at 1 skips a leading "/", and the second of two doubled slashes is skipped too;
    // mkdir failures, such as a folder that already exists, are ignored.
    for (size_t i = 1; i < path.size(); i++) {
        if (path[i] == '/' && path[i - 1] != '/')
            mkdir(path.substr(0, i).c_str(), 0755);
    }
}

// fopen, but a folder is not a file: reading one would only give errors.
FILE* open_file(const std::string& path, const char* mode)
{
    FILE* f = std::fopen(path.c_str(), mode);
    if (!f)
        return nullptr;
    struct stat st;
    if (fstat(fileno(f), &st) != 0 || S_ISDIR(st.st_mode)) {
        std::fclose(f);
        return nullptr;
    }
    return f;
}

// Raw bytes from the disk file, never past the limit.
size_t read_raw(Stream* s, void* buf, size_t len)
{
    // A negative limit means no limit. Both limit and raw_pos count bytes from base, where the
    // data starts in the file.
    if (s->limit >= 0) {
        long left = s->limit - s->raw_pos;
        if (left <= 0)
            return 0;
        if (len > size_t(left))
            len = size_t(left);
    }
    size_t got = std::fread(buf, 1, len, s->file);
    s->raw_pos += long(got);
    return got;
}

}  // namespace

// The stream takes ownership of f; when the compressed start fails, stream_close closes f along
// with the stream and null is returned.
Stream* stream_from_file(FILE* f, long base, long limit, bool compressed)
{
    Stream* s = new Stream;
    s->file = f;
    s->base = base;
    s->limit = limit;
    if (compressed && !stream_begin_compressed(s)) {
        stream_close(s);
        return nullptr;
    }
    return s;
}

static Stream* stream_open_path(const std::string& path, const char* mode)
{
    bool read_only = mode_is_read_only(mode);
    if (!read_only)
        make_parent_folders(path);
    if (FILE* f = open_file(path, mode)) {
        // Plain files have no base and no limit.
        Stream* s = stream_from_file(f, 0, -1, false);
        s->writing = !read_only;
        return s;
    }
    if (!read_only)
        return nullptr;
    // When reading, a missing file falls back to a gzip copy named with ".gz" added.
    FILE* g = open_file(path + ".gz", "rb");
    return g ? stream_from_file(g, 0, -1, true) : nullptr;
}

size_t stream_fill(Stream* s, void* buf, size_t len)
{
    // Inflation pulls its input through read_raw, so the limit bounds the compressed bytes, not
    // the inflated output.
    if (s->compressed)
        return stream_inflate(s, buf, len, read_raw);
    return read_raw(s, buf, len);
}

Stream* stream_open(const char* name, const char* mode)
{
    if (!name || !mode || !*name)
        return nullptr;
    // A name not starting with "@" is opened as given. An "@name" is tried in each search folder
    // in turn, then among indexed members.
    if (name[0] != '@')
        return stream_open_path(name, mode);
    const char* rest = name + 1;
    if (!*rest)
        return nullptr;
    // search_folder returns null past the last folder, which ends the loop.
    for (int i = 0; const char* folder = search_folder(i); i++) {
        std::string path = std::string(folder) + rest;
        // A path cut short would name some other file; too long is not found.
        if (path.size() > 511)
            continue;
        if (Stream* s = stream_open_path(path, mode))
            return s;
    }
    if (!mode_is_read_only(mode))
        return nullptr;
    // This is reached only when reading and no folder had the file.
    return stream_open_indexed(rest);
}

Stream* stream_open_memory(const void* data, size_t size, bool compressed)
{
    // fmemopen refuses an empty buffer; a one-byte buffer limited to no
    // bytes reads the same.
    static char empty[1];
    FILE* f = size ? fmemopen(const_cast<void*>(data), size, "rb") : fmemopen(empty, 1, "rb");
    if (!f)
        return nullptr;
    // Limiting reads to size bytes means that with size 0 the spare byte is never read.
    return stream_from_file(f, 0, long(size), compressed);
}

void stream_close(Stream* s)
{
    if (!s)
        return;
    // Inflation is ended before the file closes; the file may already be null after stream_commit.
    stream_end_compressed(s);
    if (s->file)
        std::fclose(s->file);
    delete s;
}

int stream_getc(Stream* s)
{
    // Pushed-back characters come back last in, first out, before any new byte. pos counts
    // characters the caller has taken.
    if (s->npushed > 0) {
        s->pos++;
        return s->pushed[--s->npushed];
    }
    unsigned char c;
    if (stream_fill(s, &c, 1) != 1)
        return -1;
    s->pos++;
    return c;
}

int stream_peek(Stream* s)
{
    int c = stream_getc(s);
    // At end of data c is -1, which stream_unget ignores, so peeking there leaves the stream
    // unchanged.
    stream_unget(s, c);
    return c;
}

void stream_unget(Stream* s, int c)
{
    // At most two characters can be pushed back. A third, or a negative value, is dropped and pos
    // is left as it was.
    if (c < 0 || s->npushed >= 2)
        return;
    s->pushed[s->npushed++] = c;
    s->pos--;
}

char* stream_gets(Stream* s, char* buf, int n)
{
    if (!buf || n <= 0)
        return nullptr;
    int i = 0;
    // One byte is kept for the terminator, so n = 1 stores an empty string and returns null.
    while (i < n - 1) {
        int c = stream_getc(s);
        if (c < 0)
            break;
        buf[i++] = char(c);
        if (c == '\n')
            break;
    }
    buf[i] = 0;
    // Null both at end of data and when nothing was read.
    return i > 0 ? buf : nullptr;
}

size_t stream_read(Stream* s, void* buf, size_t len)
{
    unsigned char* out = static_cast<unsigned char*>(buf);
    size_t done = 0;
    // Pushed-back characters are handed out first, in the same order stream_getc would give them.
    while (done < len && s->npushed > 0)
        out[done++] = (unsigned char)s->pushed[--s->npushed];
    if (done < len)
        done += stream_fill(s, out + done, len - done);
    s->pos += long(done);
    return done;
}

bool stream_seek(Stream* s, long offset)
{
    // Compressed data can't be positioned. Offsets are relative to base and, when there is a
    // limit, must lie below it.
    if (s->compressed || offset < 0)
        return false;
    if (s->limit >= 0 && offset >= s->limit)
        return false;
    if (std::fseek(s->file, s->base + offset, SEEK_SET) != 0)
        return false;
    s->raw_pos = offset;
    s->pos = offset;
    // Pushed-back characters belong to the old position, so they are dropped.
    s->npushed = 0;
    return true;
}

long stream_tell(Stream* s)
{
    // Writing streams report the C library's position; reading streams report their own count,
    // which includes pushback.
    if (s->writing)
        return std::ftell(s->file);
    return s->pos;
}

bool stream_eof(Stream* s)
{
    return stream_peek(s) < 0;
}

void stream_skip_comments(Stream* s)
{
    // Repeats " #%*[^\n]" while it consumes anything. Measured by position,
    // not by %n: an empty comment line "#\n" stops that format before its %n.
    for (;;) {
        long before = stream_tell(s);
        stream_scanf(s, " #%*[^\n]");
        if (stream_tell(s) == before)
            return;
    }
}

// Marks a stream whose write failed, keeping the reason of the first failure.
static void write_failed(Stream* s)
{
    // Only the first failure's errno is kept; when errno is 0, EIO is recorded instead.
    if (!s->write_failed)
        s->write_error = errno ? errno : EIO;
    s->write_failed = true;
}

int stream_read_int(Stream* s)
{
    int v;
    // INT_MIN marks a failed read.
    if (stream_scanf(s, "%d", &v) != 1)
        return INT_MIN;
    return v;
}

int stream_putc(Stream* s, int c)
{
    int r = std::fputc(c, s->file);
    if (r == EOF)
        write_failed(s);
    return r;
}

int stream_puts(Stream* s, const char* text)
{
    int r = std::fputs(text, s->file);
    if (r == EOF)
        write_failed(s);
    return r;
}

size_t stream_write(Stream* s, const void* buf, size_t len)
{
    size_t r = std::fwrite(buf, 1, len, s->file);
    if (r != len)
        write_failed(s);
    return r;
}

int stream_printf(Stream* s, const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    int r = std::vfprintf(s->file, fmt, ap);
    va_end(ap);
    if (r < 0)
        write_failed(s);
    return r;
}

int stream_flush(Stream* s)
{
    int r = std::fflush(s->file);
    if (r != 0)
        write_failed(s);
    return r;
}

bool stream_ok(Stream* s)
{
    // A null stream is not ok; the stream's own failure flag and the FILE's error flag both count.
    return s && !s->write_failed && !std::ferror(s->file);
}

Stream* stream_open_replacing(const char* name, std::string* error)
{
    if (!name || !*name || (name[0] == '@' && !name[1])) {
        if (error)
            *error = "no file name";
        return nullptr;
    }
    // An "@" name is written under the user folder, not the search folders. The content goes first
    // to a ".tmp" file beside the target.
    std::string target = name[0] == '@' ? std::string(user_folder()) + (name + 1) : std::string(name);
    std::string temp = target + ".tmp";
    // errno is cleared so that a failure reported without a reason gives EIO, not a stale code.
    errno = 0;
    Stream* s = stream_open_path(temp, "wb");
    if (!s) {
        if (error)
            *error = std::strerror(errno ? errno : EIO);
        return nullptr;
    }
    s->replace_target = target;
    s->replace_temp = temp;
    return s;
}

bool stream_commit(Stream* s, std::string* error)
{
    if (!s)
        return false;
    // Everything must reach the disk before the new file takes the old
    // one's name, or a crash could leave the name on a file cut short.
    errno = 0;
    if (std::fflush(s->file) != 0 || fsync(fileno(s->file)) != 0)
        write_failed(s);
    bool ok = stream_ok(s);
    // A failed close is recorded only if nothing failed before; write_failed keeps the first
    // reason either way.
    if (std::fclose(s->file) != 0 && ok) {
        write_failed(s);
        ok = false;
    }
    // Cleared so that stream_close below doesn't close the file a second time.
    s->file = nullptr;
    errno = 0;
    if (ok && std::rename(s->replace_temp.c_str(), s->replace_target.c_str()) != 0) {
        write_failed(s);
        ok = false;
    }
    if (!ok) {
        // On any failure the temporary file is removed and the old target keeps its content.
        std::remove(s->replace_temp.c_str());
        if (error)
            *error = std::strerror(s->write_error);
    }
    stream_close(s);
    return ok;
}

void stream_abandon(Stream* s)
{
    if (!s)
        return;
    // The name is copied first because stream_close frees s and its replace_temp. Streams not made
    // by stream_open_replacing have an empty name, so nothing is removed.
    std::string temp = s->replace_temp;
    stream_close(s);
    if (!temp.empty())
        std::remove(temp.c_str());
}

bool stream_read_all(const char* name, std::string* out)
{
    Stream* s = stream_open(name, "rb");
    if (!s)
        return false;
    // out is cleared only after the open succeeds, so a missing file leaves it untouched.
    out->clear();
    char buf[16384];
    for (;;) {
        size_t n = stream_read(s, buf, sizeof buf);
        if (n == 0)
            break;
        out->append(buf, n);
    }
    stream_close(s);
    return true;
}
