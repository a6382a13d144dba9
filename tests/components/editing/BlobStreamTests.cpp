// Blob streams against the server: values of 0 bytes, of one piece and of
// 10 MB both ways, multi-byte text split across pieces, truncate, seek, the
// cache of read values, and a memo edited in place.
#include <string>

#include "EditingFixture.h"

namespace dorvane::test {
namespace {

using namespace vcl;

// These tests write blob and memo values through a live dataset and compare them with what the
// server stores. WriteAll puts the current record into edit state, streams the value in pieces and
// posts, while ReadAll collects pieces until the stream runs dry. Live orders its rows by id, so
// the record a dataset stands on after opening or First is the row with id 1 that the SQL checks
// read.
class BlobStream : public EditingTest {
  protected:
    std::unique_ptr<TASAQuery> Live() {
        auto q = NewQuery("select id, notes, data from " + table_ + " order by id");
        q->SetRequestLive(true);
        q->Open();
        return q;
    }
    static std::string ReadAll(TASAQuery& q, const char* field, int piece) {
        auto stream = q.CreateBlobStream(q.FieldByName(field), bmRead);
        std::string value;
        std::string chunk(static_cast<size_t>(piece), '\0');
        for (;;) {
            // A read may return fewer bytes than asked for, so only n bytes are kept. The 10 MB
            // value in pieces of 1 << 20 takes ten full reads and an eleventh that returns nothing
            // and ends the loop.
            const int64_t n = stream->Read(chunk.data(), piece);
            if (n <= 0)
                break;
            value.append(chunk.data(), static_cast<size_t>(n));
        }
        return value;
    }
    static void WriteAll(TASAQuery& q, const char* field, const std::string& value, int piece) {
        q.Edit();
        {
            // The inner block destroys the stream before Post. An empty value makes no Write call,
            // so opening with bmWrite must by itself clear the old value.
            auto stream = q.CreateBlobStream(q.FieldByName(field), bmWrite);
            for (size_t at = 0; at < value.size(); at += static_cast<size_t>(piece)) {
                // The last piece is cut to what is left: "hello, world" in pieces of 5 goes out as
                // 5, 5 and 2 bytes.
                const size_t n = std::min(value.size() - at, static_cast<size_t>(piece));
                EXPECT_EQ(stream->Write(value.data() + at, static_cast<int64_t>(n)), static_cast<int64_t>(n));
            }
        }
        q.Post();
    }
};

TEST_F(BlobStream, ValuesOfEverySizeGoAndComeBackWhole) {
    std::string multiByte;
    // One round is 19 bytes, so the text ends at 100,016 bytes. The third piece of 1,000 stops at
    // byte 3,000, two bytes into a three-byte character.
    while (multiByte.size() < 100000)
        multiByte += "Zoë → 日本語 ";
    std::string big(10 * 1024 * 1024, '\0');
    // The pattern repeats every 251 bytes, which does not divide the piece size, so a lost or
    // swapped piece changes the result.
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>((i * 131) % 251);
    struct Case {
        const char* name;
        const char* field;
        std::string value;
        int piece;  // bytes per Write and Read call
    };
    const Case cases[] = {
        {"empty text", "notes", "", 100},
        {"one piece", "notes", std::string(32700, 'p'), 32700},
        {"bytes of one piece", "data", std::string(1000, '\x01'), 4096},
        // Pieces of 1,000 bytes cut the three-byte characters.
        {"multi-byte text", "notes", multiByte, 1000},
        {"10 MB", "data", big, 1 << 20},
    };
    auto q = Live();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        q->First();
        WriteAll(*q, c.field, c.value, c.piece);
        // Bytes are counted, not characters, and coalesce turns the null left by an empty value
        // into 0.
        EXPECT_EQ(Scalar("select coalesce(octet_length(" + std::string(c.field) + "), 0) from " + table_ +
                         " where id = 1"),
                  std::to_string(c.value.size()));
        // A second dataset reads the value back, so it cannot come from the records q already
        // holds.
        auto fresh = Live();
        EXPECT_TRUE(ReadAll(*fresh, c.field, c.piece) == c.value);
        auto stream = fresh->CreateBlobStream(fresh->FieldByName(c.field), bmRead);
        EXPECT_EQ(stream->Seek(0, soFromEnd), static_cast<int64_t>(c.value.size()));
    }
}

TEST_F(BlobStream, TruncateSeekAndAMemoEditedInPlace) {
    auto q = Live();
    WriteAll(*q, "notes", "hello, world", 5);
    q->Edit();
    {
        auto stream = q->CreateBlobStream(q->FieldByName("notes"), bmReadWrite);
        auto* blob = static_cast<TASABlobStream*>(stream.get());
        EXPECT_EQ(blob->GetBlobSize(), 12);
        // Byte 7 is where "world" starts, so the value becomes "hello, there". Truncate then cuts
        // at the position, not at the end of the last write, and leaves the 5 bytes "hello".
        blob->Seek(7, soFromBeginning);
        blob->Write("there", 5);
        blob->Seek(5, soFromBeginning);
        blob->Truncate();
    }
    q->Post();
    EXPECT_EQ(Scalar("select notes from " + table_ + " where id = 1"), "hello");
    // A memo through its field: replaced in place, the other rows untouched.
    q->Edit();
    q->FieldByName("notes")->SetAsString("memo ünïcode");
    q->Post();
    EXPECT_EQ(Scalar("select notes from " + table_ + " where id = 1"), "memo ünïcode");
    EXPECT_EQ(q->FieldByName("notes")->AsString(), "memo ünïcode");
    EXPECT_EQ(Scalar("select count(*) from " + table_ + " where notes is not null"), "1");
    // Truncated to nothing the value is null.
    q->Edit();
    { auto stream = q->CreateBlobStream(q->FieldByName("notes"), bmWrite); }
    q->Post();
    EXPECT_EQ(Scalar("select notes from " + table_ + " where id = 1"), "<null>");
}

TEST_F(BlobStream, AReadStreamOutsideAnEditRefusesToWriteAndCachedUpdatesRefuseBlobChanges) {
    auto q = Live();
    // The dataset is open but not in edit state, which is enough for a write stream to be refused.
    EXPECT_THROW(q->CreateBlobStream(q->FieldByName("notes"), bmWrite), EDatabaseError);
    q->Close();
    q->SetCachedUpdates(true);
    q->Open();
    q->Edit();
    EXPECT_THROW(q->FieldByName("notes")->SetAsString("lost?"), EDatabaseError);
    // The refused assignment leaves the record in edit state, so Cancel ends the edit without
    // posting.
    q->Cancel();
}

}  // namespace
}  // namespace dorvane::test
