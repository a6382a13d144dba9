// A memo (a text column) and a binary blob (a bytea column) written and read
// back: through TASABlobStream, piece by piece, and through the blob fields.
// Text without a declared length is a memo when TextCapacity=0 is among the
// SQLCONNECT settings, which this program adds for itself.
//
//   example_blobs [DIR DBN PASSWORD_FILE]
//
// The database, as for example_connect; without arguments, the build's test
// database.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ASADbTables.h"
#include "ExampleDatabase.h"

using namespace dorvane;

int main(int argc, char** argv) {
    vcl::TStringList params;
    if (!example::DatabaseFromArguments(argc, argv, params)) {
        return 2;
    }
    const char* given = std::getenv("SQLCONNECT");
    const std::string settings = given != nullptr && *given != '\0' ? std::string(given) + ";" : "";
    ::setenv("SQLCONNECT", (settings + "TextCapacity=0").c_str(), 1);
    try {
        TASADatabase db(nullptr);
        db.SetASAVersion(vASA70);
        db.SetDatabaseName("example");
        db.SetParams(&params);
        db.Open();
        db.Execute("drop table if exists public.example_documents");
        db.Execute("create table public.example_documents (id integer primary key, notes text, image bytea)");
        db.Execute("insert into public.example_documents (id) values (1)");

        TASATable documents(nullptr);
        documents.SetDatabaseName("example");
        documents.SetTableName("public.example_documents");
        documents.Open();
        vcl::TField* notes = documents.FieldByName("notes");
        vcl::TField* image = documents.FieldByName("image");
        std::printf("notes is a %s field, image a %s field\n", vcl::FieldTypeName(notes->DataType()),
                    vcl::FieldTypeName(image->DataType()));

        // Written in pieces through blob streams, in one edit.
        std::string bytes;
        for (int i = 0; i < 1000; ++i) {
            bytes += static_cast<char>(i % 256);
        }
        documents.Edit();
        {
            auto memo = documents.CreateBlobStream(notes, vcl::bmWrite);
            memo->Write("first line\n", 11);
            memo->Write("second line\n", 12);
            auto blob = documents.CreateBlobStream(image, vcl::bmWrite);
            for (size_t at = 0; at < bytes.size(); at += 256) {
                const size_t n = std::min<size_t>(256, bytes.size() - at);
                blob->Write(bytes.data() + at, static_cast<int64_t>(n));
            }
        }
        documents.Post();
        documents.Close();

        // Read back by a query of its own: the memo through its field, the
        // binary value through a TASABlobStream on the blob field.
        TASAQuery query(nullptr);
        query.SetDatabaseName("example");
        query.SQL()->SetText("select id, notes, image from public.example_documents where id = :id");
        query.ParamByName("id")->SetAsInteger(1);
        query.Open();
        std::string text = query.FieldByName("notes")->AsString();
        std::printf("memo: %zu bytes, %s", text.size(), text.c_str());
        auto* imageField = static_cast<vcl::TBlobField*>(query.FieldByName("image"));
        std::string read;
        {
            TASABlobStream in(imageField, vcl::bmRead);
            read.resize(static_cast<size_t>(in.GetBlobSize()));
            read.resize(static_cast<size_t>(in.Read(read.data(), static_cast<int64_t>(read.size()))));
        }
        std::printf("blob: %zu bytes, %s\n", read.size(), read == bytes ? "as written" : "NOT as written");
        query.Close();

        // A memo set through its field like any string.
        documents.Open();
        documents.Edit();
        documents.FieldByName("notes")->SetAsString("replaced through the field");
        documents.Post();
        documents.Refresh();
        std::printf("memo now: %s\n", documents.FieldByName("notes")->AsString().c_str());
        documents.Close();

        db.Execute("drop table public.example_documents");
        db.Close();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "error: %s\n", e.what());
        return 1;
    }
    return 0;
}
