// TStream's helpers and the memory and string streams.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "vcl/Classes.h"

namespace vcl {

namespace {

// The new position for a seek, never below zero.
int64_t SeekTarget(int64_t offset, uint16_t origin, int64_t position, int64_t size) {
    // An origin other than the first two values counts from the end. At position 10 in a stream of
    // 100 bytes, an offset of -20 from the current position gives -10, which becomes 0.
    int64_t base = origin == soFromBeginning ? 0 : origin == soFromCurrent ? position : size;
    return std::max<int64_t>(0, base + offset);
}

}  // namespace

TStream::~TStream() = default;

// Measures by seeking to the end and then back, so the current position has to be read before the
// jump and restored after it.
int64_t TStream::Size() {
    int64_t position = Seek(0, soFromCurrent);
    int64_t size = Seek(0, soFromEnd);
    Seek(position, soFromBeginning);
    return size;
}

// The base version ignores the request; the stream classes below override it with a real resize.
void TStream::SetSize(int64_t /*newSize*/) {}

// Turns a short read into an exception. Read itself reports a shortfall through its result, so
// callers that need the whole block come through here. Bytes read before the failure have already
// been consumed.
void TStream::ReadBuffer(void* buffer, int64_t count) {
    if (count != 0 && Read(buffer, count) != count) {
        throw EReadError("Stream read error");
    }
}

void TStream::WriteBuffer(const void* buffer, int64_t count) {
    if (count != 0 && Write(buffer, count) != count) {
        throw EWriteError("Stream write error");
    }
}

// A count of 0 means the whole source, which is rewound first; another count copies from where the
// source stands. The data goes to this stream's current position.
int64_t TStream::CopyFrom(TStream* source, int64_t count) {
    if (count == 0) {
        source->SetPosition(0);
        count = source->Size();
    }
    const int64_t total = count;
    constexpr int64_t kChunk = 61440;
    // The buffer is no larger than the copy needs, up to one chunk. The extra byte keeps it from
    // being empty when the source has no data.
    std::vector<uint8_t> buffer(static_cast<size_t>(std::min(count, kChunk)) + 1);
    while (count > 0) {
        // For 100000 bytes the loop moves 61440 and then 38560. Both calls throw on a shortfall,
        // so reaching the return means the full count was copied.
        int64_t n = std::min(count, kChunk);
        source->ReadBuffer(buffer.data(), n);
        WriteBuffer(buffer.data(), n);
        count -= n;
    }
    return total;
}

// ---------------------------------------------------------------------------------------
// TMemoryStream

TMemoryStream::~TMemoryStream() = default;

// Returns fewer bytes than asked near the end and 0 at or past it, which Seek allows as a
// position.
int64_t TMemoryStream::Read(void* buffer, int64_t count) {
    int64_t size = Size();
    if (count <= 0 || position_ >= size) {
        return 0;
    }
    int64_t n = std::min(count, size - position_);
    std::memcpy(buffer, data_.data() + position_, static_cast<size_t>(n));
    position_ += n;
    return n;
}

// Overwrites in place and grows the data just for the part that reaches past the end. With 10
// bytes stored, writing 4 at position 8 makes the size 12; writing 4 at position 2 leaves it at
// 10.
int64_t TMemoryStream::Write(const void* buffer, int64_t count) {
    if (count <= 0) {
        return 0;
    }
    int64_t end = position_ + count;
    if (end > Size()) {
        data_.resize(static_cast<size_t>(end), 0);  // a gap after a seek past the end is zeros
    }
    std::memcpy(data_.data() + position_, buffer, static_cast<size_t>(count));
    position_ = end;
    return count;
}

int64_t TMemoryStream::Seek(int64_t offset, uint16_t origin) {
    position_ = SeekTarget(offset, origin, position_, Size());
    return position_;
}

// A negative size counts as 0. The position is pulled back when the data shrinks below it.
void TMemoryStream::SetSize(int64_t newSize) {
    newSize = std::max<int64_t>(newSize, 0);
    data_.resize(static_cast<size_t>(newSize), 0);
    position_ = std::min(position_, newSize);
}

// Clearing a vector keeps its capacity, so the shrink request asks for the memory back as well.
void TMemoryStream::Clear() {
    data_.clear();
    data_.shrink_to_fit();
    position_ = 0;
}

// Takes the source from its beginning, whatever its position, and leaves this stream at 0 ready
// for reading. The old contents are replaced before the read, so they are already gone if
// ReadBuffer throws.
void TMemoryStream::LoadFromStream(TStream* stream) {
    stream->SetPosition(0);
    int64_t size = stream->Size();
    SetSize(size);
    if (size != 0) {
        stream->ReadBuffer(data_.data(), size);
    }
    position_ = 0;
}

// Writes the full contents regardless of the current position, which stays as it is.
void TMemoryStream::SaveToStream(TStream* stream) {
    if (!data_.empty()) {
        stream->WriteBuffer(data_.data(), Size());
    }
}

void TMemoryStream::LoadFromFile(const std::string& fileName) {
    std::ifstream in(fileName, std::ios::binary);
    if (!in) {
        throw EFOpenError("Cannot open file " + fileName);
    }
    // The bytes are gathered in a separate vector and swapped in afterwards, so the previous
    // contents stay until the read is over.
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    data_.swap(bytes);
    position_ = 0;
}

void TMemoryStream::SaveToFile(const std::string& fileName) {
    std::ofstream out(fileName, std::ios::binary | std::ios::trunc);
    if (!out) {
        throw EFCreateError("Cannot create file " + fileName);
    }
    out.write(reinterpret_cast<const char*>(data_.data()), static_cast<std::streamsize>(data_.size()));
    if (!out) {
        throw EWriteError("Stream write error");
    }
}

// ---------------------------------------------------------------------------------------
// TFileStream

TFileStream::TFileStream(const std::string& fileName, uint16_t mode) : fileName_(fileName) {
    // The whole mode is compared with fmCreate before the low bits are examined below, since
    // creation is a separate case and not an access mode. An existing file is emptied.
    if (mode == fmCreate) {
        fd_ = ::open(fileName.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd_ < 0) {
            throw EFCreateError("Cannot create file " + fileName + ": " + std::strerror(errno));
        }
        return;
    }
    // The low two bits choose the access and higher bits are ignored here. A value that is neither
    // write nor read-write opens the file for reading.
    int access = (mode & 3) == fmOpenWrite ? O_WRONLY : (mode & 3) == fmOpenReadWrite ? O_RDWR : O_RDONLY;
    fd_ = ::open(fileName.c_str(), access | O_CLOEXEC);
    if (fd_ < 0) {
        throw EFOpenError("Cannot open file " + fileName + ": " + std::strerror(errno));
    }
}

TFileStream::~TFileStream() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

// A single read call may deliver less than requested, so the loop goes on until the count is met,
// the file ends or an error occurs. The caller sees the last two simply as a smaller result.
int64_t TFileStream::Read(void* buffer, int64_t count) {
    int64_t done = 0;
    while (done < count) {
        ssize_t n = ::read(fd_, static_cast<char*>(buffer) + done, static_cast<size_t>(count - done));
        // A signal interrupted the call before data arrived, so it is repeated.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        done += n;
    }
    return done;
}

// Like Read, continues after partial writes. An error ends the loop and gives the number of bytes
// written so far, which WriteBuffer turns into an exception.
int64_t TFileStream::Write(const void* buffer, int64_t count) {
    int64_t done = 0;
    while (done < count) {
        ssize_t n = ::write(fd_, static_cast<const char*>(buffer) + done, static_cast<size_t>(count - done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        done += n;
    }
    return done;
}

// Unlike the memory streams, a target before the start is not moved to 0: lseek refuses it, the
// position stays and the result is -1.
int64_t TFileStream::Seek(int64_t offset, uint16_t origin) {
    int whence = origin == soFromBeginning ? SEEK_SET : origin == soFromCurrent ? SEEK_CUR : SEEK_END;
    off_t result = ::lseek(fd_, static_cast<off_t>(offset), whence);
    return result < 0 ? -1 : static_cast<int64_t>(result);
}

void TFileStream::SetSize(int64_t newSize) {
    if (::ftruncate(fd_, static_cast<off_t>(newSize)) != 0) {
        throw EWriteError("Stream write error");
    }
    // Changing the length of a file does not move its offset. Without this step a later write
    // after shrinking would leave a gap of zeros.
    if (Position() > newSize) {
        SetPosition(newSize);
    }
}

// ---------------------------------------------------------------------------------------
// TStringStream

TStringStream::~TStringStream() = default;

int64_t TStringStream::Read(void* buffer, int64_t count) {
    int64_t size = Size();
    if (count <= 0 || position_ >= size) {
        return 0;
    }
    int64_t n = std::min(count, size - position_);
    std::memcpy(buffer, data_.data() + position_, static_cast<size_t>(n));
    position_ += n;
    return n;
}

// A write discards what followed the position. With "abcdef" and position 2, writing "X" leaves
// "abX".
int64_t TStringStream::Write(const void* buffer, int64_t count) {
    if (count <= 0) {
        return 0;
    }
    // Writing ends the text at the written part, as the class library's string stream does.
    data_.resize(static_cast<size_t>(position_));
    data_.append(static_cast<const char*>(buffer), static_cast<size_t>(count));
    position_ += count;
    return count;
}

int64_t TStringStream::Seek(int64_t offset, uint16_t origin) {
    // Unlike TMemoryStream, the position is also held to the size. Write and ReadString rely on
    // that: a position past the end would make the resize add zero characters and make substr
    // throw.
    position_ = std::min(SeekTarget(offset, origin, position_, Size()), Size());
    return position_;
}

void TStringStream::SetSize(int64_t newSize) {
    data_.resize(static_cast<size_t>(std::max<int64_t>(newSize, 0)));
    position_ = std::min(position_, Size());
}

// Returns what is left when count asks for more, and an empty string for a negative count. The
// position moves by the number of characters really returned.
std::string TStringStream::ReadString(int64_t count) {
    int64_t n = std::max<int64_t>(0, std::min(count, Size() - position_));
    std::string out = data_.substr(static_cast<size_t>(position_), static_cast<size_t>(n));
    position_ += n;
    return out;
}

void TStringStream::WriteString(const std::string& s) {
    Write(s.data(), static_cast<int64_t>(s.size()));
}

}  // namespace vcl
