/*
 * Gives streams over owned memory, borrowed bytes and files one set of helpers built on the
 * virtual Read, Write and Seek. Read and Write may move fewer bytes than asked and say so by their
 * result; ReadBuffer and WriteBuffer turn a short count into an exception, and CopyFrom and the
 * integer and byte helpers go through them. The in-memory streams keep a position of their own,
 * while the file stream leaves it to stdio. ReadAt bypasses the position, so for a file it reads
 * the descriptor and sees written bytes only after stdio has flushed them.
 */
#include "platform/io/Streams.h"

#include "platform/base/Exceptions.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Moves the position to the end and back, so nothing else may use the stream meanwhile. The
// in-memory streams override it with a plain lookup; the file stream relies on this one.
int64_t TStream::Size() {
    int64_t pos = Position();
    int64_t end = Seek(0, TSeekOrigin::soEnd);
    Seek(pos, TSeekOrigin::soBeginning);
    return end;
}

// -1 means that the stream has no such access, which differs from the 0 that the overrides return
// when there is nothing to read.
int64_t TStream::ReadAt(void*, int64_t, int64_t) {
    return -1;
}

namespace {

// ReadAt of bytes held in memory.
int64_t CopyAt(const uint8_t* data, int64_t size, void* buffer, int64_t count, int64_t offset) {
    // With offset known to lie inside the data, size - offset is positive: size 10, offset 8 and
    // count 5 copy 2 bytes.
    if (count <= 0 || offset < 0 || offset >= size) return 0;
    const int64_t n = std::min(count, size - offset);
    std::memcpy(buffer, data + offset, static_cast<size_t>(n));
    return n;
}

} // namespace

// Applies to streams that do not override it, such as TBytesReadStream.
void TStream::SetSize(int64_t) {
    throw EStreamError("Stream size cannot be changed");
}

void TStream::ReadBuffer(void* buffer, int64_t count) {
    // A count of 0 succeeds without calling Read, while a negative one is an error. After a short
    // read the position has already moved past the bytes that were read.
    if (count < 0 || (count > 0 && Read(buffer, count) != count)) throw EReadError("Stream read error");
}

void TStream::WriteBuffer(const void* buffer, int64_t count) {
    if (count < 0 || (count > 0 && Write(buffer, count) != count)) throw EWriteError("Stream write error");
}

int64_t TStream::CopyFrom(TStream& source, int64_t count) {
    if (count <= 0) return 0;
    // At most 1 MiB is held at a time: a count of 2.5 MiB goes in steps of 1, 1 and 0.5 MiB. When
    // a step fails, the earlier ones stay written.
    std::vector<uint8_t> buf(static_cast<size_t>(std::min<int64_t>(count, 1 << 20)));
    int64_t left = count;
    while (left > 0) {
        int64_t n = std::min<int64_t>(left, static_cast<int64_t>(buf.size()));
        source.ReadBuffer(buf.data(), n);
        WriteBuffer(buf.data(), n);
        left -= n;
    }
    return count;
}

int32_t TStream::ReadInt32() {
    uint8_t b[4];
    ReadBuffer(b, 4);
    // The lowest byte comes first whatever the machine's own order: 78 56 34 12 gives 0x12345678.
    // The bytes are widened to unsigned so that the shift by 24 cannot overflow a signed int.
    return static_cast<int32_t>(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 |
                                uint32_t(b[3]) << 24);
}

void TStream::WriteInt32(int32_t value) {
    auto v = static_cast<uint32_t>(value);
    uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    WriteBuffer(b, 4);
}

void TStream::WriteByte(uint8_t value) {
    WriteBuffer(&value, 1);
}

// ---- TMemoryStream

int64_t TMemoryStream::Read(void* buffer, int64_t count) {
    // Seek may have left pos_ beyond the end, which reads as the end of the data.
    if (count <= 0 || pos_ >= Size()) return 0;
    int64_t n = std::min(count, Size() - pos_);
    std::memcpy(buffer, data_.data() + pos_, static_cast<size_t>(n));
    pos_ += n;
    return n;
}

int64_t TMemoryStream::Write(const void* buffer, int64_t count) {
    if (count <= 0) return 0;
    // Writing past the end fills the gap with zeros: with 4 bytes held and pos_ 10, writing 2
    // bytes gives size 12, and bytes 4 to 9 are 0.
    if (pos_ + count > Size()) data_.resize(static_cast<size_t>(pos_ + count));
    std::memcpy(data_.data() + pos_, buffer, static_cast<size_t>(count));
    pos_ += count;
    return count;
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
    int64_t base = origin == TSeekOrigin::soBeginning ? 0 : origin == TSeekOrigin::soCurrent ? pos_ : Size();
    // Only the lower side is clamped. In 10 bytes, -3 from the end gives 7 and -20 gives 0, but a
    // position beyond the end is kept for Write to fill up to.
    pos_ = std::max<int64_t>(0, base + offset);
    return pos_;
}

int64_t TMemoryStream::ReadAt(void* buffer, int64_t count, int64_t offset) {
    return CopyAt(data_.data(), Size(), buffer, count, offset);
}

void TMemoryStream::SetSize(int64_t size) {
    data_.resize(static_cast<size_t>(std::max<int64_t>(0, size)));
    // After a cut the position is pulled back to the new end, so that the next Write leaves no
    // gap.
    pos_ = std::min(pos_, Size());
}

void TMemoryStream::Clear() {
    data_.clear();
    // clear() alone would keep the allocated memory.
    data_.shrink_to_fit();
    pos_ = 0;
}

void TMemoryStream::LoadFromStream(TStream& stream) {
    stream.SetPosition(0);
    int64_t n = stream.Size();
    // Read into a separate vector first, so that a failed read leaves the present content and
    // position as they were.
    std::vector<uint8_t> bytes(static_cast<size_t>(n));
    stream.ReadBuffer(bytes.data(), n);
    data_ = std::move(bytes);
    pos_ = 0;
}

void TMemoryStream::SaveToStream(TStream& stream) {
    // Writes from the first byte whatever pos_ is, at the target's current position.
    stream.WriteBuffer(data_.data(), Size());
}

void TMemoryStream::LoadFromFile(const std::string& path) {
    TFileStream f(path, TFileMode::fmOpenRead);
    LoadFromStream(f);
}

void TMemoryStream::SaveToFile(const std::string& path) {
    TFileStream f(path, TFileMode::fmCreate);
    SaveToStream(f);
    // Closed here because the destructor ignores the result of fclose, and a failure to write the
    // last buffered bytes would go unnoticed.
    f.Close();
}

// ---- TBytesReadStream

int64_t TBytesReadStream::Read(void* buffer, int64_t count) {
    if (count <= 0 || pos_ >= size_) return 0;
    int64_t n = std::min(count, size_ - pos_);
    std::memcpy(buffer, data_ + pos_, static_cast<size_t>(n));
    pos_ += n;
    return n;
}

int64_t TBytesReadStream::Write(const void*, int64_t) {
    // Nothing is taken, so WriteBuffer with a positive count raises EWriteError.
    return 0;
}

int64_t TBytesReadStream::Seek(int64_t offset, TSeekOrigin origin) {
    int64_t base = origin == TSeekOrigin::soBeginning ? 0 : origin == TSeekOrigin::soCurrent ? pos_ : size_;
    pos_ = std::max<int64_t>(0, base + offset);
    return pos_;
}

int64_t TBytesReadStream::ReadAt(void* buffer, int64_t count, int64_t offset) {
    return CopyAt(data_, size_, buffer, count, offset);
}

// ---- TFileStream

TFileStream::TFileStream(const std::string& path, TFileMode mode) : path_(path) {
    const bool create = mode == TFileMode::fmCreate;
    auto fail = [&] {
        if (create) throw EFCreateError(Format("Cannot create file %s", path));
        throw EFOpenError(Format("Cannot open file %s", path));
    };
    const int access = create                          ? O_RDWR | O_CREAT | O_TRUNC
                       : mode == TFileMode::fmOpenRead ? O_RDONLY
                                                       : O_RDWR;
    // Not blocking while it is opened: a pipe would wait for a writer.
    const int fd = ::open(path.c_str(), access | O_CLOEXEC | O_NONBLOCK, 0666);
    if (fd < 0) fail();
    // Regular files only: a folder, a device or a pipe has no size to check and may never end.
    struct stat st {};
    // The descriptor is asked, not the path, so the answer is about the file that was really
    // opened. Nonblocking mode served only the opening and is switched off again.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        ::close(fd);
        fail();
    }
    // The mode has to agree with the access flags above. From here on file_ owns fd, and fclose
    // closes both; if fdopen fails, fd must still be closed by hand, since no destructor runs for
    // a constructor that throws.
    file_ = ::fdopen(fd, create ? "w+b" : mode == TFileMode::fmOpenRead ? "rb" : "r+b");
    if (!file_) {
        ::close(fd);
        fail();
    }
}

TFileStream::~TFileStream() {
    if (file_) std::fclose(file_);
}

int64_t TFileStream::Read(void* buffer, int64_t count) {
    if (!file_ || count <= 0) return 0;
    return static_cast<int64_t>(std::fread(buffer, 1, static_cast<size_t>(count), file_));
}

int64_t TFileStream::Write(const void* buffer, int64_t count) {
    if (!file_ || count <= 0) return 0;
    return static_cast<int64_t>(std::fwrite(buffer, 1, static_cast<size_t>(count), file_));
}

int64_t TFileStream::Seek(int64_t offset, TSeekOrigin origin) {
    if (!file_) return 0;
    int whence = origin == TSeekOrigin::soBeginning ? SEEK_SET
                 : origin == TSeekOrigin::soCurrent ? SEEK_CUR
                                                    : SEEK_END;
    // Seeking also writes out what stdio has buffered, which is what lets ReadAt see earlier
    // writes. stdio needs such a call between writing and reading the same file as well.
    if (fseeko(file_, offset, whence) != 0) throw EStreamError("Stream seek error");
    return ftello(file_);
}

int64_t TFileStream::ReadAt(void* buffer, int64_t count, int64_t offset) {
    if (!file_ || count <= 0 || offset < 0) return 0;
    auto p = static_cast<char*>(buffer);
    int64_t done = 0;
    while (done < count) {
        // pread leaves the file offset alone, so several threads can read at once. It may return
        // less than asked, so the loop goes on from done.
        const ssize_t n = ::pread(fileno(file_), p + done, static_cast<size_t>(count - done), offset + done);
        if (n < 0 && errno == EINTR) continue;
        // The end of the file and an error both stop here; the caller sees only how many bytes
        // arrived before.
        if (n <= 0) break;
        done += n;
    }
    return done;
}

void TFileStream::SetSize(int64_t size) {
    // Buffered bytes go out before the cut; written after it, they could lengthen the file again.
    std::fflush(file_);
    if (ftruncate(fileno(file_), size) != 0) throw EWriteError("Stream write error");
}

void TFileStream::Close() {
    if (!file_) return;
    std::FILE* f = file_;
    // Cleared before anything can throw, so that the destructor does not close the file twice and
    // a second Close does nothing.
    file_ = nullptr;
    // ferror also catches a write that failed earlier. fclose then runs whatever this gives, so
    // the file is released even when an error is raised.
    bool ok = std::fflush(f) == 0 && !std::ferror(f);
    ok = (std::fclose(f) == 0) && ok;
    if (!ok) throw EWriteError("Stream write error");
}
