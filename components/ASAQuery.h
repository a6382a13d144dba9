// TASAQuery: one SQL statement against the database its DatabaseName names.
// A statement that returns rows opens as a dataset; one that does not runs
// with ExecSQL, and RowsAffected tells how many rows it changed. Parameters
// are named markers in the text (":name"); the query parses them into Params
// (while ParamCheck is set) and hands the engine the text with positional
// markers, binding the values by position when the statement runs. A query
// whose DataSource is set is a detail: parameters without a value of their
// own take the like-named fields of the master's current record, and the
// query runs again whenever the master moves.
//
// States: unprepared (no statement), prepared (statement allocated and
// prepared), open (a cursor as well). Opening or ExecSQL prepares on the way
// and unprepares again when they end; a statement prepared with Prepare stays
// until UnPrepare, a change of SQL, or destruction.
//
// Published properties (stored with a form): those of TASADataSet, and
//   DataSource      TDataSource, none
//   ParamCheck      bool, default true
//   RequestLive     bool, default false
//   SQL             TStrings (written by SetQuery)
//   Params          TParams (written by SetParamsList); stored as "ParamData"
//   UniDirectional  bool, default false
//   UpdateMode      TUpdateMode, default upWhereAll
// and the binary "Data" (saved statement bytes, kept and written back, never
// used to prepare). Public: Prepared (SetPrepare), RowsAffected, ParamCount,
// Text, Prepare, UnPrepare, ExecSQL, ParamByName.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ASADataSet.h"
#include "vcl/DBParams.h"
#include "vcl/DataSource.h"

namespace dorvane {

// Statement properties the query sends (the engine matches the low word).
namespace stmtprop {
inline constexpr int32_t kUniDirectional = 0x00060010;
inline constexpr int32_t kRowCount = 0x00060014;
inline constexpr int32_t kLiveness = 0x00060021;
}  // namespace stmtprop

class TASAQuery;

// The query's link to its master data source.
class TASAQueryDataLink : public vcl::TDetailDataLink {
  public:
    explicit TASAQueryDataLink(TASAQuery* query) : query_(query) {}
    vcl::TDataSet* GetDetailDataSet() override;

  protected:
    void ActiveChanged() override;
    void CheckBrowseMode() override;
    void RecordChanged(vcl::TField* field) override;

  private:
    TASAQuery* query_;
};

// Liveness a statement text asks for (1 live, 2 read-only): read-only when
// what follows the first "from" up to "where" holds a comma (several tables,
// or an ORDER BY list without a WHERE); live otherwise when requestLive.
int QueryLiveness(const std::string& sql, bool requestLive);

class TASAQuery : public TASADataSet {
  public:
    explicit TASAQuery(vcl::TComponent* owner);
    ~TASAQuery() override;

    // ---- SQL and parameters ----
    vcl::TStrings* SQL() const { return sql_.get(); }
    // Replaces the text (closing and unpreparing first) when it differs.
    void SetQuery(vcl::TStrings* value);
    vcl::TParams* Params() const { return params_.get(); }
    // Takes the values of like-named parameters of value.
    void SetParamsList(vcl::TParams* value);
    int ParamCount() const { return params_->Count(); }
    vcl::TParam* ParamByName(const std::string& name) { return params_->ParamByName(name); }
    bool ParamCheck() const { return paramCheck_; }
    void SetParamCheck(bool value) { paramCheck_ = value; }
    // The text the engine is given: the SQL with positional markers.
    const std::string& Text() const { return text_; }

    bool RequestLive() const { return requestLive_; }
    void SetRequestLive(bool value) { requestLive_ = value; }
    bool UniDirectional() const { return uniDirectional_; }
    void SetUniDirectional(bool value) { uniDirectional_ = value; }

    // ---- master and detail ----
    vcl::TDataSource* DataSource() { return GetDataSource(); }
    void SetDataSource(vcl::TDataSource* value);
    void GetDetailLinkFields(vcl::TList* masterFields, vcl::TList* detailFields) override;

    // ---- running ----
    bool Prepared() const { return prepared_; }
    void SetPrepare(bool value);
    void Prepare();
    void UnPrepare();
    void ExecSQL();
    // Rows the last statement changed; -1 when none is known.
    int32_t RowsAffected();
    hDBIStmt StmtHandle() { return StatementHandle(); }

    bool IsSequenced() override { return false; }
    void Disconnect() override;
    bool SetDBFlag(int flag, bool value) override;

    // ---- stored data ----
    // "Data": the saved statement bytes, as read and written by the form.
    bool HasBinaryData() const { return !savedData_.empty(); }
    void ReadBinaryData(vcl::TStream& stream);
    void WriteBinaryData(vcl::TStream& stream);
    // "ParamData": the parameters with their types, directions and values.
    // Written when there is at least one parameter, or when they differ from
    // the ancestor's.
    bool ParamDataStored(const TASAQuery* ancestor) const;
    void ReadParamData(vcl::TStream& stream);
    void WriteParamData(vcl::TStream& stream);
    // The same on a form: the collection of parameters as the form reader and
    // writer store one (see DefineProperties).
    void ReadParamData(vcl::TReader* reader);
    void WriteParamData(vcl::TWriter* writer);
    // SQL is stored when it holds text.
    bool IsSQLStored() const { return sql_->Count() > 0; }
    // "Data" and "ParamData" beside the published properties.
    void DefineProperties(vcl::TFiler* filer) override;

#ifndef DORVANE_VCL4
    // ---- the provider interface ----
    void PSExecute() override {
        ExecSQL();
    }
    std::unique_ptr<vcl::TIndexDef> PSGetDefaultOrder() override;
    vcl::TParams* PSGetParams() override {
        return params_.get();
    }
    void PSSetParams(vcl::TParams* params) override;
    std::string PSGetTableName() override;
    void PSSetCommandText(const std::string& commandText) override;
    std::string PSGetCommandText() override {
        return sql_->Text();
    }
    vcl::TPSCommandType PSGetCommandType() override;
    bool PSIsSQLBased() override { return true; }
    bool PSIsSQLSupported() override { return true; }
    std::string PSGetQuoteChar() override { return "\""; }
#endif

  protected:
    friend class TASAQueryDataLink;

    TSQLAnywhere* Engine() override;
    hDBICur CreateHandle() override {
        return CreateCursor(true);
    }
    vcl::TDataSource* GetDataSource() override;
    hDBICur CreateCursor(bool genHandle);
    hDBICur GetQueryCursor(bool genHandle);
    void SetPrepared(bool value);
    void PrepareSQL(const char* text);
    virtual void GetStatementHandle(const char* sqlText);
    virtual void FreeStatement();
    void SetParamsFromCursor();
    void RefreshParams();
    void QueryChanged(vcl::TObject* sender);

  private:
    std::unique_ptr<vcl::TStringList> sql_;
    bool prepared_ = false;
    std::unique_ptr<vcl::TParams> params_;
    std::string text_;
    std::unique_ptr<TASAQueryDataLink> dataLink_;
    int32_t rowsAffected_ = -1;
    bool uniDirectional_ = false;
    bool requestLive_ = false;
    std::vector<uint8_t> savedData_;
    bool paramCheck_ = true;
    bool executing_ = false;
    bool checkRowsAffected_ = false;
};

}  // namespace dorvane
