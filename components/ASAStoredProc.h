// TASAStoredProc: one stored procedure of the database its DatabaseName
// names. ExecProc runs it for its output, input/output and result values;
// opening the component browses the result set it returns (a set-returning
// function). The parameter list comes from the catalog when the application
// gave none, and is bound by name or by position (ParamBindMode).
//
// The catalog lists a procedure by its qualified name ("owner.name"), the
// arguments only: a function's result is read when the application adds a
// ptResult parameter (last in the call). Of several overloads the catalog
// lists the one with the fewest arguments; the server picks the others by
// the count of the parameters the application gives.
//
// The values travel in one parameter record that the component lays out when
// it prepares, n parameters in their order:
//   0 ..            one value slot per parameter: 255 bytes for a text
//                   parameter (its value, zero-terminated), the logical form's
//                   size (GetParamDataSize) for every other one
//   N - 2(i + 1)    the 2-byte indicator of parameter i: 0 a value, FFFFh
//                   null, FFFEh the value came back cut
// where N is the sum of the slots and indicators. The engine writes the
// values that return into their slots after each run; GetResults loads them
// into Params. A text of 255 characters or more goes to the engine by
// reference rather than inline, so no slot is overrun; an output text that
// does not fit its slot is an error, never a shortened value.
//
// States: unprepared; prepared (parameter descriptors, record and statement);
// open (a cursor as well). Opening and ExecProc prepare on the way; the
// statement stays while any connection flag holds it (Prepare keeps it until
// UnPrepare). A change of name, overload or parameter list frees it; a
// parameter whose data type, direction or slot size changed since the
// prepare leads to a new prepare before the next run.
//
// Published properties (stored with a form): those of TASADataSet, and
//   StoredProcName  string (written by SetProcName)
//   Overload        uint16, default 0 (written by SetOverLoad)
//   Params          TParams (written by SetParamsList); stored as "ParamData"
//   ParamBindMode   TParamBindMode, default pbByName
//   UpdateObject    the update object (with the editing support)
// and About, the designer's pseudo-property. Public: Prepared (SetPrepare),
// ParamCount, Prepare, UnPrepare, ExecProc, ParamByName, CopyParams,
// DescriptionsAvailable, GetStoredProcNames, GetResults.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ASADataSet.h"
#include "vcl/DBParams.h"

namespace dorvane {

// How the parameters of a call meet the procedure's arguments: by name (the
// descriptors carry names and follow the catalog's order of the arguments)
// or by position (numbered 1, 2, ... in the order of Params).
enum TParamBindMode : uint8_t { pbByName = 0, pbByNumber = 1 };

// Bytes of a text parameter's slot in the parameter record.
inline constexpr int kProcTextSlot = 255;

class TASAStoredProc : public TASADataSet {
  public:
    explicit TASAStoredProc(vcl::TComponent* owner);
    ~TASAStoredProc() override;

    // ---- the procedure ----
    const std::string& StoredProcName() const { return procName_; }
    // A different name frees the statement and clears Params; the field
    // definitions are cleared whatever the name.
    void SetProcName(const std::string& value);
    uint16_t Overload() const { return overload_; }
    void SetOverLoad(uint16_t value);
    TParamBindMode ParamBindMode() const { return bindMode_; }
    void SetParamBindMode(TParamBindMode value) { bindMode_ = value; }

    // ---- parameters ----
    vcl::TParams* Params() const { return params_.get(); }
    // Takes a copy of value (preparing again when prepared).
    void SetParamsList(vcl::TParams* value);
    int ParamCount() const { return GetParamsCount(); }
    int GetParamsCount() const { return params_->Count(); }
    // Raises EDatabaseError for a name that no parameter has.
    vcl::TParam* ParamByName(const std::string& name) { return params_->ParamByName(name); }
    // Copies Params into value; with none of its own yet, the component
    // reads them from the catalog first (without preparing a statement).
    void CopyParams(vcl::TParams* value);
    // Whether the catalog lists the procedure.
    bool DescriptionsAvailable();
    // The names (owner.name) of the database's procedures.
    void GetStoredProcNames(const std::string& unused, vcl::TStrings* list);
    void GetStoredProcNames(vcl::TStrings* list) { GetStoredProcNames(std::string(), list); }

    // ---- running ----
    bool Prepared() const { return prepared_; }
    void SetPrepare(bool value);
    void Prepare();
    void UnPrepare();
    // Runs the procedure (the component must be closed) and loads the values
    // that came back into Params.
    void ExecProc();
    // Loads the output, input/output and result values of the last run from
    // the parameter record into Params.
    void GetResults();

    void Disconnect() override;
    bool SetDBFlag(int flag, bool value) override;

    // ---- stored data ----
    // "ParamData": the parameters with their types, directions and values,
    // in the query's format. Written when there is at least one parameter, or
    // when they differ from the ancestor's.
    bool ParamDataStored(const TASAStoredProc* ancestor) const;
    void ReadParamData(vcl::TStream& stream);
    void WriteParamData(vcl::TStream& stream);
    // The same on a form, as the query stores its parameters.
    void ReadParamData(vcl::TReader* reader);
    void WriteParamData(vcl::TWriter* writer);
    // "ParamData" beside the published properties.
    void DefineProperties(vcl::TFiler* filer) override;

    // ---- what the engine was given (for inspection) ----
    const std::vector<SPParamDesc>& ParamDescs() const { return descs_; }
    const std::vector<uint8_t>& ParamRecord() const { return record_; }

#ifndef DORVANE_VCL4
    // ---- the provider interface ----
    void PSExecute() override {
        ExecProc();
    }
    vcl::TParams* PSGetParams() override {
        return params_.get();
    }
    void PSSetParams(vcl::TParams* params) override;
    std::string PSGetTableName() override {
        return vcl::TDataSet::PSGetTableName();
    }
    void PSSetCommandText(const std::string& commandText) override;
#endif

  protected:
    TSQLAnywhere* Engine() override;
    hDBICur CreateHandle() override {
        return CreateCursor(true);
    }
    hDBICur CreateCursor(bool genHandle);
    hDBICur GetCursor(bool genHandle);
    void SetPrepared(bool value);
    // Fills Params from the catalog's parameter list.
    void CreateParamDesc();
    void SetServerParams();
    // False when a parameter's data type differs from the one it had when
    // the procedure was prepared.
    bool CheckServerParams();
    void PrepareProc();
    void BindParams();
    virtual void FreeStatement();

  private:
    // A parameter's slot as the record was laid out.
    struct TSlot {
        vcl::TFieldType DataType;
        vcl::TParamType ParamType;
        bool Text;
        int Size;
    };
    TSlot SlotOf(vcl::TParam* param) const;
    // Whether every parameter still fits the slot it was given.
    bool RecordFits() const;
    uint16_t IndicatorOffset(size_t index) const;
    // The catalog's parameter names, in argument order; empty when the
    // catalog does not list the procedure.
    std::vector<std::string> CatalogParamNames();
    std::string NativeProcName();

    std::string procName_;
    std::unique_ptr<vcl::TParams> params_;
    std::vector<SPParamDesc> descs_;
    // The order in which the descriptors go to the engine.
    std::vector<size_t> callOrder_;
    std::vector<std::pair<std::string, vcl::TFieldType>> serverParams_;
    std::vector<TSlot> slots_;
    std::vector<uint8_t> record_;
    uint16_t overload_ = 0;
    bool prepared_ = false;
    bool queryMode_ = false;
    TParamBindMode bindMode_ = pbByName;
};

}  // namespace dorvane
