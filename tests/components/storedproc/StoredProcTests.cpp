// The stored procedure component against the server: parameter lists from
// the catalog, ExecProc with output, input/output and result values of every
// type, set-returning functions browsed as datasets, the server's errors,
// re-preparing, the parameter record's layout and the stored parameters.
#include <cstring>
#include <memory>

#include "StoredProcFixture.h"

namespace dorvane::test {
namespace {

using namespace vcl;

// One expected parameter. Its place in the list given to ExpectParams is its expected index in the
// TParams.
struct ParamCase {
    const char* name;
    TFieldType dataType;
    TParamType paramType;
};

// A wrong count ends only this helper, not the calling test, and keeps Items from being asked for
// an index past the end. Differences in a single parameter are reported one by one under its name.
void ExpectParams(TParams* params, std::initializer_list<ParamCase> expected) {
    ASSERT_EQ(params->Count(), static_cast<int>(expected.size()));
    int i = 0;
    for (const ParamCase& c : expected) {
        SCOPED_TRACE(c.name);
        TParam* p = params->Items(i++);
        EXPECT_EQ(p->Name(), c.name);
        EXPECT_EQ(p->DataType(), c.dataType);
        EXPECT_EQ(p->ParamType(), c.paramType);
    }
}

// Outputs are listed among the inputs in the order of the declaration, so the input/output counter
// comes last, as sp_outs declares it. The second half checks the same for a procedure, where the
// input/output argument stands in the middle.
TEST_F(StoredProcTest, TheCatalogGivesEveryDirectionInArgumentOrder) {
    auto sp = NewProc("sp_outs");
    sp->Prepare();
    ExpectParams(sp->Params(), {{"a", ftInteger, ptInput},
                                {"b", ftString, ptInput},
                                {"doubled", ftInteger, ptOutput},
                                {"shout", ftString, ptOutput},
                                {"counter", ftInteger, ptInputOutput}});
    EXPECT_TRUE(sp->Prepared());
    sp->UnPrepare();
    EXPECT_FALSE(sp->Prepared());

    auto proc = NewProc("sp_proc");
    proc->Prepare();
    ExpectParams(
        proc->Params(),
        {{"a", ftInteger, ptInput}, {"total", ftInteger, ptInputOutput}, {"note", ftString, ptOutput}});
}

// sp_over exists with one and with two integer arguments. With no overload number set, the list
// has just "a"; the two-argument form is reached by giving both parameters by hand, as a later
// test does.
TEST_F(StoredProcTest, TheCatalogListsTheOverloadWithTheFewestArguments) {
    auto sp = NewProc("sp_over");
    TParams copy;
    sp->CopyParams(&copy);
    ExpectParams(&copy, {{"a", ftInteger, ptInput}});
}

// Reading the catalog also fills the component's own list, hence ParamCount of 2, but the
// descriptors are made by Prepare and so are still empty.
TEST_F(StoredProcTest, CopyParamsOnAFreshComponentReadsTheCatalogAndStaysUnprepared) {
    auto sp = NewProc("sp_concat");
    TParams copy;
    sp->CopyParams(&copy);
    ExpectParams(&copy, {{"a", ftString, ptInput}, {"b", ftInteger, ptInput}});
    EXPECT_FALSE(sp->Prepared());
    EXPECT_EQ(sp->ParamCount(), 2);
    EXPECT_TRUE(sp->ParamDescs().empty());
}

// With a = 21 and counter = 41, doubled is 21 * 2 = 42 and counter is 41 + 1 = 42. The second run
// sets nothing, so it starts from the returned 42 and gives 43.
TEST_F(StoredProcTest, OutputsAndInputOutputsComeBackFromExecProc) {
    auto sp = NewProc("sp_outs");
    sp->Prepare();
    sp->ParamByName("a")->SetAsInteger(21);
    sp->ParamByName("b")->SetAsString("quiet");
    sp->ParamByName("counter")->SetAsInteger(41);
    sp->ExecProc();
    EXPECT_EQ(sp->ParamByName("doubled")->AsInteger(), 42);
    EXPECT_EQ(sp->ParamByName("shout")->AsString(), "QUIET");
    EXPECT_EQ(sp->ParamByName("counter")->AsInteger(), 42);
    // The input/output value goes in again and comes back once more.
    sp->ExecProc();
    EXPECT_EQ(sp->ParamByName("counter")->AsInteger(), 43);
}

// total starts at 10 and gets a = 5 added, giving 15. The pure output note needs no value before
// the run.
TEST_F(StoredProcTest, AProcedureRunsWithCall) {
    auto sp = NewProc("sp_proc");
    sp->Prepare();
    sp->ParamByName("a")->SetAsInteger(5);
    sp->ParamByName("total")->SetAsInteger(10);
    sp->ExecProc();
    EXPECT_EQ(sp->ParamByName("total")->AsInteger(), 15);
    EXPECT_EQ(sp->ParamByName("note")->AsString(), "added 5");
}

TEST_F(StoredProcTest, WhatAProcedureWritesIsCommittedUnlessATransactionIsOpen) {
    const std::string log = "public." + TableName("sp_log");
    Exec("delete from " + log);
    // Each call opens a new query on the same database component, so it sees rows that an open
    // transaction has written but not committed.
    auto count = [&] {
        TASAQuery q(nullptr);
        q.SetDatabaseName(kProcAlias);
        q.SQL()->SetText("select count(*)::integer as n from " + log);
        q.Open();
        return q.FieldByName("n")->AsInteger();
    };
    auto sp = NewProc("sp_log_add");
    sp->Prepare();
    sp->ParamByName("v")->SetAsInteger(1);
    sp->ExecProc();
    // Committed: a rollback of a later transaction keeps it.
    db_->StartTransaction();
    db_->Rollback();
    EXPECT_EQ(count(), 1);

    db_->StartTransaction();
    sp->ParamByName("v")->SetAsInteger(2);
    sp->ExecProc();
    // Both rows are visible inside the transaction. The rollback then removes only the second,
    // since the first was committed when its ExecProc ended.
    EXPECT_EQ(count(), 2);
    db_->Rollback();
    EXPECT_EQ(count(), 1);
}

TEST_F(StoredProcTest, OutputsOfEveryTypeAndTheirNulls) {
    auto sp = NewProc("sp_types");
    sp->Prepare();
    // One input and twelve outputs.
    ASSERT_EQ(sp->ParamCount(), 13);
    sp->ParamByName("nulls")->SetAsBoolean(false);
    sp->ExecProc();
    struct Case {
        const char* name;
        TFieldType type;
        std::string text;
    };
    // The less obvious types: a boolean comes back as a small integer with the text "1", a bigint
    // as BCD because 9000000000 does not fit 32 bits, and the char(5) value loses the blanks the
    // server pads it with.
    const Case cases[] = {
        {"o_small", ftSmallint, "-32000"},    {"o_int", ftInteger, "2000000000"},
        {"o_num", ftBCD, "12345.67"},         {"o_float", ftFloat, "0.125"},
        {"o_real", ftFloat, "1.5"},           {"o_bool", ftSmallint, "1"},
        {"o_text", ftString, "Zoë and text"}, {"o_char", ftString, "ab"},
        {"o_big", ftBCD, "9000000000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TParam* p = sp->ParamByName(c.name);
        EXPECT_EQ(p->DataType(), c.type);
        EXPECT_FALSE(p->IsNull());
        EXPECT_EQ(p->AsString(), c.text);
    }
    EXPECT_EQ(sp->ParamByName("o_date")->DataType(), ftDate);
    EXPECT_EQ(sp->ParamByName("o_date")->AsDateTime(), EncodeDate(2024, 2, 29));
    EXPECT_EQ(sp->ParamByName("o_time")->DataType(), ftTime);
    // Times are fractions of a day, which a double cannot hold exactly, so they are compared with
    // a tolerance: 1e-9 of a day is under a tenth of a millisecond. The timestamp gets a wider one
    // because its whole days use up part of the precision. The plain date has no fraction and is
    // compared exactly.
    EXPECT_NEAR(sp->ParamByName("o_time")->AsDateTime(), EncodeTime(13, 45, 30, 500), 1e-9);
    EXPECT_EQ(sp->ParamByName("o_stamp")->DataType(), ftDateTime);
    EXPECT_NEAR(sp->ParamByName("o_stamp")->AsDateTime(),
                EncodeDate(2026, 12, 18) + EncodeTime(8, 9, 10, 250), 1e-8);

    sp->ParamByName("nulls")->SetAsBoolean(true);
    sp->ExecProc();
    // Index 0 is the input "nulls", which has a value, so the check starts at 1. The outputs still
    // held the first run's values, so this also shows that a null replaces an old value.
    for (int i = 1; i < sp->ParamCount(); ++i) {
        SCOPED_TRACE(sp->Params()->Items(i)->Name());
        EXPECT_TRUE(sp->Params()->Items(i)->IsNull());
    }
}

TEST_F(StoredProcTest, AResultParameterTakesAScalarFunctionsValue) {
    struct Case {
        const char* proc;
        TFieldType resultType;
        int b;
        std::string expected;
    };
    const Case cases[] = {
        {"sp_scalar", ftInteger, 0, "70"},
        {"sp_concat", ftString, 9, "4:9"},
    };
    // sp_scalar gives 7 * 10 = 70; sp_concat gives length("abcd") and b, so "4:9".
    for (const Case& c : cases) {
        SCOPED_TRACE(c.proc);
        auto sp = NewProc(c.proc);
        TParams params;
        sp->CopyParams(&params);
        // The catalog lists the arguments only, so a parameter for the function's return value has
        // to be added by hand before the list is handed back.
        params.CreateParam(c.resultType, "Result", ptResult);
        sp->SetParamsList(&params);
        // The first argument's type tells the two functions apart: x of sp_scalar is an integer, a
        // of sp_concat a text. The b of the first case is not used.
        if (params.Items(0)->DataType() == ftInteger) {
            // Values go into the component's own list, not into the local params that was handed
            // over.
            sp->Params()->Items(0)->SetAsInteger(7);
        } else {
            sp->Params()->Items(0)->SetAsString("abcd");
            sp->Params()->Items(1)->SetAsInteger(c.b);
        }
        sp->ExecProc();
        EXPECT_EQ(sp->ParamByName("Result")->AsString(), c.expected);
    }
}

// No catalog read comes first; two integer inputs select the two-argument form, 6 * 7 = 42. The
// one-argument form would have given 6 + 1 = 7.
TEST_F(StoredProcTest, AnOverloadIsChosenByTheParametersGiven) {
    auto sp = NewProc("sp_over");
    sp->Params()->CreateParam(ftInteger, "a", ptInput)->SetAsInteger(6);
    sp->Params()->CreateParam(ftInteger, "b", ptInput)->SetAsInteger(7);
    sp->Params()->CreateParam(ftInteger, "Result", ptResult);
    sp->ExecProc();
    EXPECT_EQ(sp->ParamByName("Result")->AsInteger(), 42);
}

TEST_F(StoredProcTest, ASetReturningFunctionBrowsesBothWays) {
    auto sp = NewProc("sp_rows");
    sp->Prepare();
    sp->ParamByName("n")->SetAsInteger(5);
    sp->Open();
    ASSERT_EQ(sp->FieldCount(), 2);
    EXPECT_EQ(sp->RecordCount(), 5);
    EXPECT_EQ(sp->FieldByName("id")->AsInteger(), 1);
    EXPECT_EQ(sp->FieldByName("label")->AsString(), "row 1");
    sp->Last();
    EXPECT_EQ(sp->FieldByName("id")->AsInteger(), 5);
    // Last leaves the cursor on row 5, so the first Prior lands on 4 and the fourth on 1.
    for (int expected = 4; expected >= 1; --expected) {
        sp->Prior();
        EXPECT_EQ(sp->FieldByName("id")->AsInteger(), expected);
    }
    // One more Prior on the first row has nowhere to go and sets Bof.
    sp->Prior();
    EXPECT_TRUE(sp->Bof());
    sp->Close();
    // Open again with a new value, the statement kept.
    EXPECT_TRUE(sp->Prepared());
    sp->ParamByName("n")->SetAsInteger(2);
    sp->Open();
    EXPECT_EQ(sp->RecordCount(), 2);
    sp->Next();
    EXPECT_EQ(sp->FieldByName("label")->AsString(), "row 2");
    // Row 2 is the last one this time, so moving on sets Eof.
    sp->Next();
    EXPECT_TRUE(sp->Eof());
}

// Open and ExecProc deliver the same outputs by different ways: Open as fields of a single row,
// ExecProc through the parameters. With counter = 1 the row holds 2, while the parameter keeps the
// 1 that was sent.
TEST_F(StoredProcTest, OpenedTheOutputsAreTheRowAndTheParametersStayNull) {
    auto sp = NewProc("sp_outs");
    sp->Prepare();
    sp->ParamByName("a")->SetAsInteger(4);
    sp->ParamByName("b")->SetAsString("row");
    sp->ParamByName("counter")->SetAsInteger(1);
    sp->Open();
    EXPECT_EQ(sp->RecordCount(), 1);
    EXPECT_EQ(sp->FieldByName("doubled")->AsInteger(), 8);
    EXPECT_EQ(sp->FieldByName("shout")->AsString(), "ROW");
    EXPECT_EQ(sp->FieldByName("counter")->AsInteger(), 2);
    // No value came back through the parameters: none is made up.
    EXPECT_TRUE(sp->ParamByName("doubled")->IsNull());
    EXPECT_TRUE(sp->ParamByName("shout")->IsNull());
    EXPECT_EQ(sp->ParamByName("counter")->AsInteger(), 1);
    // ExecProc is refused while the component is open, so it has to be closed before the outputs
    // can arrive in the parameters.
    sp->Close();
    sp->ExecProc();
    EXPECT_EQ(sp->ParamByName("doubled")->AsInteger(), 8);
}

TEST_F(StoredProcTest, WithoutANameNothingRunsAndThatIsAnError) {
    TASAStoredProc sp(nullptr);
    sp.SetDatabaseName(kProcAlias);
    try {
        sp.ExecProc();
        FAIL() << "ran without a procedure";
    } catch (const EDatabaseError& e) {
        // The message has to name the property that was left empty.
        EXPECT_NE(std::string(e.what()).find("StoredProcName"), std::string::npos) << e.what();
    }
    // Open is only required to throw something derived from std::exception, and to leave the
    // component closed.
    EXPECT_THROW(sp.Open(), std::exception);
    EXPECT_FALSE(sp.Active());
}

// An open cursor blocks both running and unpreparing. Once Close has ended it, UnPrepare works.
TEST_F(StoredProcTest, ExecProcOnAnOpenComponentIsRefused) {
    auto sp = NewProc("sp_rows");
    sp->Prepare();
    sp->ParamByName("n")->SetAsInteger(1);
    sp->SetActive(true);
    EXPECT_THROW(sp->ExecProc(), EDatabaseError);
    EXPECT_THROW(sp->UnPrepare(), EDatabaseError);
    sp->Close();
    sp->UnPrepare();
    EXPECT_FALSE(sp->Prepared());
}

TEST_F(StoredProcTest, AProcedureThatRaisesGivesTheServersError) {
    auto sp = NewProc("sp_fail");
    sp->Prepare();
    sp->ParamByName("msg")->SetAsString("the ledger does not balance");
    try {
        sp->ExecProc();
        FAIL() << "the raise was not reported";
    } catch (const EASADatabaseError& e) {
        // The message has to carry both the numeric code and the text passed to the raise, and
        // NativeError has to give the same code as a number.
        const std::string message = e.what();
        EXPECT_NE(message.find("SQL Anywhere Error Code: (-300)"), std::string::npos) << message;
        EXPECT_NE(message.find("the ledger does not balance"), std::string::npos) << message;
        EXPECT_EQ(e.NativeError(), -300);
    }
    // The component stays usable.
    sp->ParamByName("msg")->SetAsString("again");
    // The same prepared component reaches the server again and gets the error of the new run.
    EXPECT_THROW(sp->ExecProc(), EASADatabaseError);
}

TEST_F(StoredProcTest, ANewSignatureIsPreparedWhenAParameterChangesItsType) {
    const std::string name = ProcName("sp_sig");
    // Either signature can be left behind by a run that stopped halfway, so both are dropped
    // before the first create.
    Exec("drop function if exists " + name + "(integer)");
    Exec("drop function if exists " + name + "(text)");
    Exec("create function " + name + "(x integer) returns text language sql as $$ select 'int ' || x $$");
    auto sp = NewProc("sp_sig");
    sp->Prepare();
    // The result parameter is added after Prepare, so the following ExecProc has to take in a list
    // that has grown.
    sp->Params()->CreateParam(ftString, "Result", ptResult);
    sp->ParamByName("x")->SetAsInteger(3);
    sp->ExecProc();
    EXPECT_EQ(sp->ParamByName("Result")->AsString(), "int 3");

    // With the integer form gone, the next run can succeed only if the statement is prepared for a
    // text argument; the old one would no longer find its function.
    Exec("drop function " + name + "(integer)");
    Exec("create function " + name + "(x text) returns text language sql as $$ select 'text ' || x $$");
    // The value's new type makes the next run prepare again.
    sp->ParamByName("x")->SetAsString("three");
    ASSERT_EQ(sp->ParamByName("x")->DataType(), ftString);
    sp->ExecProc();
    EXPECT_EQ(sp->ParamByName("Result")->AsString(), "text three");
    // The first descriptor was rebuilt too and now describes a zero-terminated string instead of
    // an integer.
    EXPECT_EQ(sp->ParamDescs()[0].uFldType, fldZSTRING);

    // Parameters read again from the catalog after UnPrepare and Clear.
    sp->UnPrepare();
    // Clear also takes away the result parameter added by hand, so the list read next holds x
    // alone.
    sp->Params()->Clear();
    TParams copy;
    sp->CopyParams(&copy);
    ExpectParams(&copy, {{"x", ftString, ptInput}});
    Exec("drop function " + name + "(text)");
}

// By name, a descriptor carries the name and the number 0; by number, it carries an empty name and
// a position counted from 1.
TEST_F(StoredProcTest, DescriptorsCarryNamesOrNumbersByBindMode) {
    struct Case {
        TParamBindMode mode;
        const char* firstName;
        uint16_t firstNum;
        uint16_t secondNum;
    };
    const Case cases[] = {{pbByName, "a", 0, 0}, {pbByNumber, "", 1, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        auto sp = NewProc("sp_concat");
        // Set ahead of Prepare, because that is when the descriptors are filled.
        sp->SetParamBindMode(c.mode);
        sp->Prepare();
        ASSERT_EQ(sp->ParamDescs().size(), 2u);
        EXPECT_STREQ(sp->ParamDescs()[0].szName, c.firstName);
        EXPECT_EQ(sp->ParamDescs()[0].uParamNum, c.firstNum);
        EXPECT_EQ(sp->ParamDescs()[1].uParamNum, c.secondNum);
    }
}

// The values come first, in parameter order, and the two-byte null indicators follow. Here a takes
// bytes 0 to 254, b 255 to 258 and Result 259 to 513, and three indicators bring the record to 520
// bytes.
TEST_F(StoredProcTest, TheParameterRecordGivesTextsTheirSlotAndIndicatorsAtTheEnd) {
    auto sp = NewProc("sp_concat");
    sp->Params()->CreateParam(ftString, "a", ptInput)->SetAsString("0123456789");
    sp->Params()->CreateParam(ftInteger, "b", ptInput)->SetAsInteger(5);
    sp->Params()->CreateParam(ftString, "Result", ptResult);
    sp->ExecProc();
    EXPECT_EQ(sp->ParamByName("Result")->AsString(), "10:5");
    sp->Prepare();
    const auto& d = sp->ParamDescs();
    ASSERT_EQ(d.size(), 3u);
    // 257 per text, 4 + 2 for the integer.
    EXPECT_EQ(sp->ParamRecord().size(), 257u + 6u + 257u);
    EXPECT_EQ(d[0].uOffset, 0);
    EXPECT_EQ(d[1].uOffset, 255);
    EXPECT_EQ(d[2].uOffset, 259);
    EXPECT_EQ(d[2].uLen, 255);
    const uint16_t n = static_cast<uint16_t>(sp->ParamRecord().size());
    // The indicators are assigned from the end backwards: the first parameter has the last one, at
    // 518, then come 516 and 514.
    for (uint16_t i = 0; i < 3; ++i)
        EXPECT_EQ(d[i].uNullOffset, n - 2 * (i + 1));
    sp->ExecProc();
    // An input text of ten characters goes with its terminator.
    EXPECT_EQ(sp->ParamDescs()[0].uLen, 11);
    EXPECT_EQ(sp->ParamDescs()[0].iUnits1, 10);
}

TEST_F(StoredProcTest, InputTextsOfEveryLengthArriveWhole) {
    // 255 characters fill the slot without room for a terminator; they and
    // longer texts go by reference, and the neighbour keeps its value.
    for (size_t length : {0u, 1u, 254u, 255u, 256u, 1000u, 5000u}) {
        SCOPED_TRACE(length);
        auto sp = NewProc("sp_concat");
        sp->Prepare();
        sp->Params()->CreateParam(ftString, "Result", ptResult);
        // Length 0 matters as well: an empty text has to arrive as empty and not as null, since a
        // null would make the whole concatenation null instead of "0:77".
        sp->ParamByName("a")->SetAsString(std::string(length, 'q'));
        sp->ParamByName("b")->SetAsInteger(77);
        sp->ExecProc();
        EXPECT_EQ(sp->ParamByName("Result")->AsString(), std::to_string(length) + ":77");
    }
}

// The memo is far longer than a 255-byte text slot. The length of 3000 shows it was not cut, and
// the 1 that b after it kept its value.
TEST_F(StoredProcTest, AMemoGoesToATextArgumentWhole) {
    auto sp = NewProc("sp_concat");
    sp->Params()->CreateParam(ftMemo, "a", ptInput)->SetAsMemo(std::string(3000, 'm'));
    sp->Params()->CreateParam(ftInteger, "b", ptInput)->SetAsInteger(1);
    sp->Params()->CreateParam(ftString, "Result", ptResult);
    sp->ExecProc();
    EXPECT_EQ(sp->ParamByName("Result")->AsString(), "3000:1");
}

TEST_F(StoredProcTest, APreparedProcedureLetsItsDatabaseGoAndRunsAgainAfter) {
    auto sp = NewProc("sp_scalar");
    sp->Prepare();
    sp->Params()->CreateParam(ftInteger, "Result", ptResult);
    sp->ParamByName("x")->SetAsInteger(2);
    sp->ExecProc();
    // Closing the database takes the statement away but not the parameters: x and Result are used
    // again below without being created anew.
    db_->Close();
    EXPECT_FALSE(sp->Prepared());
    db_->Open();
    sp->ParamByName("x")->SetAsInteger(3);
    // No Prepare is called after the database is opened again; ExecProc does it by itself. 3 * 10
    // gives 30.
    sp->ExecProc();
    EXPECT_EQ(sp->ParamByName("Result")->AsInteger(), 30);
    // Gone while prepared: the component forgets it and stays safe to free.
    sp->Prepare();
    // sp outlives its database here and must no longer refer to it when it is destroyed at the end
    // of the test. TearDown then resets a pointer that is already empty.
    db_.reset();
    EXPECT_FALSE(sp->Prepared());
}

TEST_F(StoredProcTest, AnOutputTextLongerThanItsSlotIsAnError) {
    auto sp = NewProc("sp_long");
    sp->Prepare();
    // 254 characters and a terminator fill the 255-byte slot exactly. The output "after" lies
    // behind t, so a write past the slot would show in its value.
    sp->ParamByName("n")->SetAsInteger(254);
    sp->ExecProc();
    EXPECT_EQ(sp->ParamByName("t")->AsString(), std::string(254, 'x'));
    EXPECT_EQ(sp->ParamByName("after")->AsInteger(), 7);
    // One character more leaves no room for the terminator, and that has to be an error naming the
    // parameter rather than a shortened value.
    sp->ParamByName("n")->SetAsInteger(255);
    try {
        sp->ExecProc();
        FAIL() << "a cut output was taken as the value";
    } catch (const EDatabaseError& e) {
        EXPECT_NE(std::string(e.what()).find("Parameter 't' truncated on output"), std::string::npos)
            << e.what();
    }
}

// The output is listed as a blob and Prepare accepts it; the error comes only when a value
// actually arrives. A null needs no room in the record, so the same component then runs without
// error.
TEST_F(StoredProcTest, AnOutputOfATypeTheRecordCannotHoldIsAnErrorUnlessNull) {
    auto sp = NewProc("sp_bytes");
    sp->Prepare();
    ExpectParams(sp->Params(), {{"empty", ftSmallint, ptInput}, {"b", ftBlob, ptOutput}});
    sp->ParamByName("empty")->SetAsBoolean(false);
    try {
        sp->ExecProc();
        FAIL() << "a binary value was lost without a word";
    } catch (const EDatabaseError& e) {
        EXPECT_NE(std::string(e.what()).find("parameter 'b' cannot be returned"), std::string::npos)
            << e.what();
    }
    sp->ParamByName("empty")->SetAsBoolean(true);
    sp->ExecProc();
    EXPECT_TRUE(sp->ParamByName("b")->IsNull());
}

TEST_F(StoredProcTest, AnInputOutputTextTooLongForItsSlotIsAnError) {
    auto sp = NewProc("sp_echo");
    sp->Prepare();
    sp->ParamByName("t")->SetAsString("abc");
    sp->ExecProc();
    // The reply is the input with "!" added, while n counts the input alone: 3.
    EXPECT_EQ(sp->ParamByName("t")->AsString(), "abc!");
    EXPECT_EQ(sp->ParamByName("n")->AsInteger(), 3);
    sp->ParamByName("t")->SetAsString(std::string(300, 'z'));
    // The reply would be 301 characters, too long for the slot. The n returned with it would be
    // 300, so finding 3 afterwards shows that a failed run does not store part of its outputs.
    EXPECT_THROW(sp->ExecProc(), EDatabaseError);
    // Nothing else was touched.
    EXPECT_EQ(sp->ParamByName("n")->AsInteger(), 3);
}

TEST_F(StoredProcTest, ByNameTheParametersMeetTheArgumentsOfTheirNames) {
    struct Case {
        TParamBindMode mode;
        std::string expected;
    };
    // Given as b, a: by name they still meet a and b; by number b's value
    // goes first.
    const Case cases[] = {{pbByName, "5:12"}, {pbByNumber, "2:12345"}};
    // By name, a gets "12345" and b gets 12, so the result is "5:12". By number, the first
    // parameter's 12 goes to the text argument, whose length is 2, and "12345" goes to the integer
    // one, giving "2:12345".
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        auto sp = NewProc("sp_concat");
        sp->SetParamBindMode(c.mode);
        sp->Params()->CreateParam(ftInteger, "b", ptInput)->SetAsInteger(12);
        sp->Params()->CreateParam(ftString, "a", ptInput)->SetAsString("12345");
        sp->Params()->CreateParam(ftString, "Result", ptResult);
        sp->ExecProc();
        EXPECT_EQ(sp->ParamByName("Result")->AsString(), c.expected);
    }
}

// Both cases fail in Prepare, before anything runs, and must leave no statement and no descriptors
// behind.
TEST_F(StoredProcTest, AParameterWithoutTypeOrDirectionIsRefused) {
    struct Case {
        TFieldType type;
        TParamType direction;
        const char* message;
    };
    const Case cases[] = {
        {ftUnknown, ptInput, "No value for parameter 'x'"},
        {ftInteger, ptUnknown, "No parameter type for parameter 'x'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        auto sp = NewProc("sp_scalar");
        sp->Params()->CreateParam(c.type, "x", c.direction);
        try {
            sp->Prepare();
            FAIL() << "prepared";
        } catch (const EDatabaseError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
        EXPECT_FALSE(sp->Prepared());
        EXPECT_TRUE(sp->ParamDescs().empty());
    }
}

TEST_F(StoredProcTest, ARecordPastItsSixteenBitSizeIsRefused) {
    auto sp = NewProc("sp_concat");
    // Bound by number, the made-up names t0 to t255 need not match the arguments of sp_concat.
    sp->SetParamBindMode(pbByNumber);
    // 256 texts of 257 bytes each pass 65535.
    for (int i = 0; i < 256; ++i)
        sp->Params()->CreateParam(ftString, "t" + std::to_string(i), ptInput)->SetAsString("x");
    try {
        // 256 * 257 is 65792. With 255 texts the size would be exactly 65535, so 256 is the
        // smallest count that goes past it.
        sp->Prepare();
        FAIL() << "prepared";
    } catch (const EDatabaseError& e) {
        EXPECT_NE(std::string(e.what()).find("65535"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(sp->Prepared());
    // A refused record is not kept, not even in part.
    EXPECT_TRUE(sp->ParamRecord().empty());
}

TEST_F(StoredProcTest, AParameterAddedAfterThePrepareGetsARecordOfItsOwn) {
    auto sp = NewProc("sp_over");
    sp->Prepare();
    // Taken before ExecProc, which prepares again for the longer list and replaces the record.
    const size_t before = sp->ParamRecord().size();
    sp->ParamByName("a")->SetAsInteger(2);
    sp->Params()->CreateParam(ftInteger, "b", ptInput)->SetAsInteger(21);
    sp->Params()->CreateParam(ftInteger, "Result", ptResult);
    sp->ExecProc();
    // 2 * 21 = 42 shows the two-argument form ran; the form first read from the catalog would have
    // given 2 + 1 = 3.
    EXPECT_EQ(sp->ParamByName("Result")->AsInteger(), 42);
    // Two more integers, each with 4 bytes of value and 2 of indicator.
    EXPECT_EQ(sp->ParamRecord().size(), before + 12u);
}

TEST_F(StoredProcTest, NameOverloadAndListChangesFreeTheStatement) {
    auto sp = NewProc("sp_concat");
    sp->Prepare();
    ASSERT_EQ(sp->ParamCount(), 2);
    // Setting the number it already has is no change and keeps the statement.
    sp->SetOverLoad(0);
    EXPECT_TRUE(sp->Prepared());
    // A different number means a different signature, so the parameters go together with the
    // statement.
    sp->SetOverLoad(1);
    EXPECT_FALSE(sp->Prepared());
    EXPECT_EQ(sp->ParamCount(), 0);
    EXPECT_EQ(sp->Overload(), 1);

    sp->SetOverLoad(0);
    sp->Prepare();
    // The same name keeps the statement and still clears the field definitions.
    sp->FieldDefs()->Add("x", ftInteger);
    sp->SetProcName(sp->StoredProcName());
    EXPECT_TRUE(sp->Prepared());
    EXPECT_EQ(sp->FieldDefs()->Count(), 0);
    // A new name clears the parameters of the old procedure as well; the Prepare that follows
    // reads those of sp_scalar.
    sp->SetProcName(ProcName("sp_scalar"));
    EXPECT_FALSE(sp->Prepared());
    EXPECT_EQ(sp->ParamCount(), 0);

    // A new list while prepared prepares again with it.
    sp->Prepare();
    TParams list;
    list.CreateParam(ftInteger, "x", ptInput)->SetAsInteger(4);
    list.CreateParam(ftInteger, "Result", ptResult);
    sp->SetParamsList(&list);
    EXPECT_TRUE(sp->Prepared());
    // The catalog gave one parameter, so two descriptors show that the statement now follows the
    // new list. The run gives 4 * 10 = 40.
    EXPECT_EQ(sp->ParamDescs().size(), 2u);
    sp->ExecProc();
    EXPECT_EQ(sp->ParamByName("Result")->AsInteger(), 40);
}

TEST_F(StoredProcTest, DescriptionsAndProcedureNamesComeFromTheCatalog) {
    EXPECT_TRUE(NewProc("sp_outs")->DescriptionsAvailable());
    // Listed, though without parameters.
    Exec("create or replace function " + ProcName("sp_none") +
         "() returns integer language sql as $$ select 1 $$");
    EXPECT_TRUE(NewProc("sp_none")->DescriptionsAvailable());
    TStringList names;
    auto sp = NewProc("sp_outs");
    sp->GetStoredProcNames(&names);
    // IndexOf gives -1 for a missing name. The list holds qualified names, so it is searched with
    // ProcName.
    EXPECT_GE(names.IndexOf(ProcName("sp_outs")), 0) << names.Text();
    EXPECT_GE(names.IndexOf(ProcName("sp_rows")), 0);
    // An unlisted procedure gives no parameters and no error.
    auto missing = NewProc("sp_not_there");
    EXPECT_FALSE(missing->DescriptionsAvailable());
    TParams copy;
    missing->CopyParams(&copy);
    EXPECT_EQ(copy.Count(), 0);
}

TEST_F(StoredProcTest, ParamDataGoesThroughAStreamAndBack) {
    auto sp = NewProc("sp_outs");
    sp->Prepare();
    sp->ParamByName("a")->SetAsInteger(-5);
    sp->ParamByName("b")->SetAsString("Zoë");
    // Without an ancestor to compare with, a list that has parameters has to be stored.
    EXPECT_TRUE(sp->ParamDataStored(nullptr));
    TMemoryStream stream;
    sp->WriteParamData(stream);

    // Writing left the position at the end of the stream, so it has to go back to the start before
    // reading.
    stream.SetPosition(0);
    // This component has neither a database nor a procedure name, so all it knows of the
    // parameters comes from the stream.
    TASAStoredProc read(nullptr);
    read.ReadParamData(stream);
    ExpectParams(read.Params(), {{"a", ftInteger, ptInput},
                                 {"b", ftString, ptInput},
                                 {"doubled", ftInteger, ptOutput},
                                 {"shout", ftString, ptOutput},
                                 {"counter", ftInteger, ptInputOutput}});
    EXPECT_EQ(read.ParamByName("a")->AsInteger(), -5);
    EXPECT_EQ(read.ParamByName("b")->AsString(), "Zoë");
    EXPECT_TRUE(read.ParamByName("doubled")->IsNull());
    // Compared with sp, whose list is the same, there is nothing to store.
    EXPECT_FALSE(read.ParamDataStored(sp.get()));

    // The query's stored parameters read the same way.
    TASAQuery query(nullptr);
    // Setting the text creates the parameters a and b from their markers; only a gets a value.
    // Reading this list replaces the five parameters read before with two.
    query.SQL()->SetText("select :a, :b");
    query.ParamByName("a")->SetAsInteger(9);
    TMemoryStream queryStream;
    query.WriteParamData(queryStream);
    queryStream.SetPosition(0);
    read.ReadParamData(queryStream);
    ASSERT_EQ(read.ParamCount(), 2);
    EXPECT_EQ(read.ParamByName("a")->AsInteger(), 9);

    // A damaged list is an error and leaves the parameters as they were.
    TMemoryStream damaged;
    // The length is given explicitly because the bytes include zeros, which would end an ordinary
    // C string.
    damaged.WriteBuffer("\x05\0\0\0\x40", 5);
    damaged.SetPosition(0);
    EXPECT_THROW(read.ReadParamData(damaged), EDatabaseError);
    // Still the query's two parameters: the failed read did not clear or partly replace them.
    EXPECT_EQ(read.ParamCount(), 2);
}

#ifndef DORVANE_VCL4
TEST_F(StoredProcTest, TheProviderRunsAndNamesTheProcedure) {
    auto sp = std::make_unique<TASAStoredProc>(nullptr);
    sp->SetDatabaseName(kProcAlias);
    // Called through the base class, the way a provider that knows only datasets would do it.
    TDataSet* provider = sp.get();
    provider->PSSetCommandText("");
    EXPECT_EQ(sp->StoredProcName(), "");
    provider->PSSetCommandText(ProcName("sp_scalar"));
    EXPECT_EQ(sp->StoredProcName(), ProcName("sp_scalar"));
    // Empty even though a procedure name is set: a procedure is not reported as a table to update.
    EXPECT_EQ(provider->PSGetTableName(), "");
    TParams params;
    params.CreateParam(ftInteger, "x", ptInput)->SetAsInteger(8);
    params.CreateParam(ftInteger, "Result", ptResult);
    provider->PSSetParams(&params);
    // The provider gets the component's own list, the same object and not a copy, so it sees
    // values that come back from a run.
    EXPECT_EQ(provider->PSGetParams(), sp->Params());
    // Runs with the parameters just set, with no explicit Prepare: 8 * 10 = 80.
    provider->PSExecute();
    EXPECT_EQ(sp->ParamByName("Result")->AsInteger(), 80);
    // An empty list leaves the parameters.
    TParams none;
    provider->PSSetParams(&none);
    EXPECT_EQ(sp->ParamCount(), 2);
}
#endif

}  // namespace
}  // namespace dorvane::test
