#pragma once
// Byte streams with 64-bit sizes: the abstract stream, a memory stream and a file stream.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

enum class TSeekOrigin { soBeginning, soCurrent, soEnd };

class TStream {
public:
    virtual ~TStream() = default;
    // Reads or writes up to count bytes; returns the number moved.
    virtual int64_t Read(void* buffer, int64_t count) = 0;
    virtual int64_t Write(const void* buffer, int64_t count) = 0;
    virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;
    // Reads up to count bytes at offset without moving the position, or -1 where the stream cannot.
    // Several threads may read at once while nothing else uses the stream; bytes written before the
    // last Seek are seen.
    virtual int64_t ReadAt(void* buffer, int64_t count, int64_t offset);

    int64_t Position() { return Seek(0, TSeekOrigin::soCurrent); }
    void SetPosition(int64_t pos) { Seek(pos, TSeekOrigin::soBeginning); }
    virtual int64_t Size();
    virtual void SetSize(int64_t size);
    int64_t Remaining() { return Size() - Position(); }

    // Exactly count bytes or EReadError "Stream read error" / EWriteError "Stream write error".
    void ReadBuffer(void* buffer, int64_t count);
    void WriteBuffer(const void* buffer, int64_t count);
    // Copies count bytes from source at its position; a count of 0 copies nothing.
    int64_t CopyFrom(TStream& source, int64_t count);

    int32_t ReadInt32();
    void WriteInt32(int32_t value);
    void WriteByte(uint8_t value);
};

class TMemoryStream : public TStream {
public:
    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    int64_t ReadAt(void* buffer, int64_t count, int64_t offset) override;
    int64_t Size() override { return static_cast<int64_t>(data_.size()); }
    void SetSize(int64_t size) override;
    void Clear();
    // Replaces the content with the whole of stream (from its start); position 0 after it.
    void LoadFromStream(TStream& stream);
    void SaveToStream(TStream& stream);
    void LoadFromFile(const std::string& path);
    void SaveToFile(const std::string& path);
    const uint8_t* Memory() const { return data_.data(); }
    uint8_t* Memory() { return data_.data(); }
    const std::vector<uint8_t>& Bytes() const { return data_; }
    std::vector<uint8_t>& Bytes() { return data_; }

private:
    std::vector<uint8_t> data_;
    int64_t pos_ = 0;
};

// A stream over a read-only span of bytes that it does not own.
class TBytesReadStream : public TStream {
public:
    TBytesReadStream(const void* data, int64_t size)
        : data_(static_cast<const uint8_t*>(data)), size_(size) {}
    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    int64_t ReadAt(void* buffer, int64_t count, int64_t offset) override;
    int64_t Size() override { return size_; }

private:
    const uint8_t* data_;
    int64_t size_;
    int64_t pos_ = 0;
};

enum class TFileMode { fmOpenRead, fmCreate, fmOpenReadWrite };

class TFileStream : public TStream {
public:
    // fmCreate: "Cannot create file %s"; reading modes: "Cannot open file %s". Only regular files
    // are opened: a folder, a device or a pipe fails the same way.
    TFileStream(const std::string& path, TFileMode mode);
    ~TFileStream() override;
    TFileStream(const TFileStream&) = delete;
    TFileStream& operator=(const TFileStream&) = delete;
    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    int64_t ReadAt(void* buffer, int64_t count, int64_t offset) override;
    void SetSize(int64_t size) override;
    // Flushes and closes; raises "Stream write error" when buffered data cannot be written.
    void Close();
    const std::string& FileName() const { return path_; }

private:
    std::FILE* file_ = nullptr;
    std::string path_;
};
