#include "gdi/font_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>

namespace device::gdi {

namespace {

// A count of 0 asks for a seek only, which a positioned read needs nothing for.
unsigned long ReadAt(FT_Stream stream, unsigned long offset, unsigned char* buffer, unsigned long count) {
    if (count == 0) return offset <= stream->size ? 0 : 1;
    const int fd = static_cast<int>(stream->descriptor.value);
    unsigned long done = 0;
    while (done < count) {
        const ssize_t n = pread(fd, buffer + done, count - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<unsigned long>(n);
    }
    return done;
}

// FreeType is done with the stream: it reads no more of it after this.
void Close(FT_Stream stream) {
    close(static_cast<int>(stream->descriptor.value));
    delete stream;
}

}  // namespace

FT_Error OpenFontFile(FT_Library library, const std::string& path, int index, FT_Face* face) {
    *face = nullptr;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return FT_Err_Cannot_Open_Resource;
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= 0) {
        close(fd);
        return FT_Err_Cannot_Open_Resource;
    }
    FT_Stream stream = new (std::nothrow) FT_StreamRec();
    if (!stream) {
        close(fd);
        return FT_Err_Out_Of_Memory;
    }
    stream->size = static_cast<unsigned long>(info.st_size);
    stream->descriptor.value = fd;
    stream->read = ReadAt;
    stream->close = Close;
    FT_Open_Args args{};
    args.flags = FT_OPEN_STREAM;
    args.stream = stream;
    // On failure FreeType has closed the stream already.
    return FT_Open_Face(library, &args, index, face);
}

}  // namespace device::gdi
