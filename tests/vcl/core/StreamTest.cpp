// Streams: memory and string streams, the buffer helpers and copying.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "vcl/Classes.h"

using namespace vcl;

namespace {

// The test programs of both builds run at the same time: each process works
// on files of its own.
std::string TempPath(const std::string& name) {
    return ::testing::TempDir() + name + "." + std::to_string(::getpid());
}

TEST(MemoryStream, WriteSeekReadAndSize) {
    TMemoryStream s;
    s.WriteBuffer("hello", 5);
    EXPECT_EQ(s.Size(), 5);
    EXPECT_EQ(s.Position(), 5);
    EXPECT_EQ(s.Seek(-2, soFromEnd), 3);
    char buf[8] = {};
    EXPECT_EQ(s.Read(buf, 8), 2);
    EXPECT_EQ(std::string(buf, 2), "lo");
    EXPECT_EQ(s.Read(buf, 8), 0);
    EXPECT_EQ(s.Seek(-100, soFromCurrent), 0);  // never before the start

    s.SetPosition(8);  // past the end: writing there fills the gap with zeros
    s.WriteBuffer("!", 1);
    EXPECT_EQ(s.Size(), 9);
    EXPECT_EQ(static_cast<const char*>(s.Memory())[6], '\0');

    s.SetSize(3);  // shrinking keeps the start and pulls the position in
    EXPECT_EQ(s.Position(), 3);
    s.SetSize(6);  // growing keeps the bytes, new ones are zero
    EXPECT_EQ(std::memcmp(s.Memory(), "hel\0\0\0", 6), 0);

    s.SetPosition(5);
    EXPECT_THROW(s.ReadBuffer(buf, 2), EReadError);
    s.Clear();
    EXPECT_EQ(s.Size(), 0);
    EXPECT_EQ(s.Position(), 0);
}

TEST(MemoryStream, LoadSaveAndCopyFrom) {
    TStringStream source("abcdef");
    source.SetPosition(4);
    TMemoryStream m;
    m.LoadFromStream(&source);  // the whole source, whatever its position
    EXPECT_EQ(m.Size(), 6);
    EXPECT_EQ(m.Position(), 0);

    TStringStream target;
    m.SaveToStream(&target);
    EXPECT_EQ(target.DataString(), "abcdef");

    TMemoryStream part;
    source.SetPosition(1);
    EXPECT_EQ(part.CopyFrom(&source, 3), 3);
    EXPECT_EQ(std::string(static_cast<const char*>(part.Memory()), 3), "bcd");
    TMemoryStream whole;
    EXPECT_EQ(whole.CopyFrom(&source, 0), 6);  // 0: everything from the start
    source.SetPosition(5);
    EXPECT_THROW(whole.CopyFrom(&source, 3), EReadError);
}

TEST(MemoryStream, FilesRoundTripAndMissingFileRaises) {
    TMemoryStream m;
    m.WriteBuffer("data\0more", 9);
    const std::string path = TempPath("vcl_core_stream.bin");
    m.SaveToFile(path);
    TMemoryStream back;
    back.LoadFromFile(path);
    EXPECT_EQ(back.Size(), 9);
    EXPECT_EQ(std::memcmp(back.Memory(), "data\0more", 9), 0);
    EXPECT_THROW(back.LoadFromFile(path + ".missing"), EFOpenError);
    EXPECT_THROW(m.SaveToFile("/nonexistent-dir/x.bin"), EFCreateError);
    std::remove(path.c_str());
}

TEST(FileStream, CreateWriteReopenAndRead) {
    const std::string path = TempPath("vcl_core_file_stream.bin");
    {
        TFileStream out(path, fmCreate);
        out.WriteBuffer("0123456789", 10);
        out.SetSize(6);
        EXPECT_EQ(out.Size(), 6);
    }
    TFileStream in(path, fmOpenRead);
    EXPECT_EQ(in.Size(), 6);
    in.SetPosition(2);
    char buf[8] = {};
    EXPECT_EQ(in.Read(buf, 8), 4);
    EXPECT_EQ(std::string(buf, 4), "2345");
    EXPECT_EQ(in.Write("x", 1), 0);  // read-only
    EXPECT_THROW(in.WriteBuffer("x", 1), EWriteError);
    EXPECT_THROW(TFileStream(path + ".missing", fmOpenRead), EFOpenError);
    EXPECT_THROW(TFileStream("/nonexistent-dir/f", fmCreate), EFCreateError);
    std::remove(path.c_str());
}

TEST(StringStream, ReadAndWriteText) {
    TStringStream s("12345");
    EXPECT_EQ(s.ReadString(2), "12");
    s.WriteString("ab");
    EXPECT_EQ(s.DataString(), "12ab");
    s.SetPosition(0);
    EXPECT_EQ(s.ReadString(100), "12ab");
    TStringList lines;
    s.SetPosition(0);
    lines.LoadFromStream(&s);
    EXPECT_EQ(lines.Strings(0), "12ab");
}

}  // namespace
