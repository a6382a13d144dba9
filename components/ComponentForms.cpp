// The components on forms: the published properties of the database, the dataset
// base, the table, the query, the stored procedure and the update SQL component, the
// registration that lets the form reader create them by class name, and the
// unpublished data of the query ("Data", "ParamData") and of the stored procedure
// ("ParamData").
//
// The descriptions live beside the query's and the stored procedure's DefineProperties:
// every program with a database component links the query (the database reads its
// character set through one), so they are always present.
//
// What a form never holds: the password (UserPassword is read from a form but not
// written) and the database's parameter list, which the properties fill; nor the
// About pseudo-property, the IDE's row for the About box (ASAAbout.h), which has no
// value and is described only so that the Object Inspector shows it.
#include <memory>
#include <string>

#include "ASADbTables.h"
#include "vcl/DBTypeInfo.h"
#include "vcl/FieldDefs.h"
#include "vcl/Streaming.h"

namespace vcl {
using dorvane::TASAVersion;
using dorvane::TParamBindMode;
using dorvane::TTransIsolation;
DORVANE_ENUM_INFO(TASAVersion, dorvane::vASA50, dorvane::vASA60, dorvane::vASA70);
DORVANE_ENUM_INFO(TTransIsolation, dorvane::tiDirtyRead, dorvane::tiReadCommitted, dorvane::tiRepeatableRead);
DORVANE_ENUM_INFO(TParamBindMode, dorvane::pbByName, dorvane::pbByNumber);
}  // namespace vcl

namespace dorvane {

namespace {

// Reads the collection of parameters that "ParamData" holds into params. The items go
// into a collection of their own first, so a damaged list leaves params as they were.
void ReadParamCollection(vcl::TReader* reader, vcl::TParams* params, vcl::TComponent* owner) {
    if (reader->ReadValue() != vcl::vaCollection) {
        reader->PropValueError();
    }
    vcl::TParams read(owner);
    reader->ReadCollection(&read);
    params->Clear();
    params->Assign(&read);
}

}  // namespace

void TASAQuery::ReadParamData(vcl::TReader* reader) {
    ReadParamCollection(reader, params_.get(), this);
}

void TASAQuery::WriteParamData(vcl::TWriter* writer) {
    writer->WriteCollection(params_.get());
}

void TASAQuery::DefineProperties(vcl::TFiler* filer) {
    TASADataSet::DefineProperties(filer);
    filer->DefineBinaryProperty(
        "Data", [this](vcl::TStream* stream) { ReadBinaryData(*stream); },
        [this](vcl::TStream* stream) { WriteBinaryData(*stream); }, HasBinaryData());
    filer->DefineProperty(
        "ParamData", [this](vcl::TReader* reader) { ReadParamData(reader); },
        [this](vcl::TWriter* writer) { WriteParamData(writer); },
        ParamDataStored(dynamic_cast<const TASAQuery*>(filer->Ancestor())));
}

void TASAStoredProc::ReadParamData(vcl::TReader* reader) {
    ReadParamCollection(reader, params_.get(), this);
}

void TASAStoredProc::WriteParamData(vcl::TWriter* writer) {
    writer->WriteCollection(params_.get());
}

void TASAStoredProc::DefineProperties(vcl::TFiler* filer) {
    TASADataSet::DefineProperties(filer);
    filer->DefineProperty(
        "ParamData", [this](vcl::TReader* reader) { ReadParamData(reader); },
        [this](vcl::TWriter* writer) { WriteParamData(writer); },
        ParamDataStored(dynamic_cast<const TASAStoredProc*>(filer->Ancestor())));
}

namespace {

using vcl::Prop;
using vcl::Published;

#ifdef DORVANE_VCL4
// The version-4 class library has no TCustomConnection: the system's own connection
// base publishes what that class publishes in version 5, in the same order.
const Published<TASACustomConnection, vcl::TComponent> kCustomConnectionProps{
    Prop("Connected", &TASACustomConnection::Connected, &TASACustomConnection::SetConnected).Default(false),
    Prop("LoginPrompt", &TASACustomConnection::LoginPrompt, &TASACustomConnection::SetLoginPrompt)
        .Default(false),
    Prop("AfterConnect", &TASACustomConnection::AfterConnect, &TASACustomConnection::SetAfterConnect),
    Prop("AfterDisconnect", &TASACustomConnection::AfterDisconnect,
         &TASACustomConnection::SetAfterDisconnect),
    Prop("BeforeConnect", &TASACustomConnection::BeforeConnect, &TASACustomConnection::SetBeforeConnect),
    Prop("BeforeDisconnect", &TASACustomConnection::BeforeDisconnect,
         &TASACustomConnection::SetBeforeDisconnect),
};
#endif

const Published<TASADatabase, TASAConnectionBase> kDatabaseProps{
    // The IDE's About row: no value, never stored.
    Prop("About", &TASADatabase::About, &TASADatabase::SetAbout).Stored(false),
    // The database's own login event (it hands over the login list) in the place of
    // the inherited one.
    Prop("OnLogin", &TASADatabase::OnLogin, &TASADatabase::SetOnLogin),
    Prop("DatabaseName", &TASADatabase::DatabaseName, &TASADatabase::SetDatabaseName),
    Prop("UserName", &TASADatabase::UserName, &TASADatabase::SetUserName),
    // Read from a form, never written to one.
    Prop("UserPassword", &TASADatabase::UserPassword, &TASADatabase::SetUserPassword).Stored(false),
    Prop("DataBaseFile", &TASADatabase::DataBaseFile, &TASADatabase::SetDataBaseFile),
    Prop("EngineName", &TASADatabase::EngineName, &TASADatabase::SetEngineName),
    Prop("StartCommand", &TASADatabase::StartCommand, &TASADatabase::SetStartCommand),
    Prop("DataBaseSwitches", &TASADatabase::DataBaseSwitches, &TASADatabase::SetDataBaseSwitches),
    Prop("KeepConnection", &TASADatabase::KeepConnection, &TASADatabase::SetKeepConnection).Default(true),
    // Chosen at creation from the installed libraries: always stored.
    Prop("ASAVersion", &TASADatabase::ASAVersion, &TASADatabase::SetASAVersion).NoDefault(),
    Prop("Exclusive", &TASADatabase::Exclusive, &TASADatabase::SetExclusive).Default(false),
    Prop("HandleShared", &TASADatabase::HandleShared, &TASADatabase::SetHandleShared).Default(false),
    Prop("ReadOnly", &TASADatabase::ReadOnly, &TASADatabase::SetReadOnly).Default(false),
    Prop("TransIsolation", &TASADatabase::TransIsolation, &TASADatabase::SetTransIsolation)
        .Default(tiReadCommitted),
};

const Published<TASADataSet, vcl::TDataSet> kDataSetProps{
    vcl::DataSetPublished(),
    {
        Prop("About", &TASADataSet::About, &TASADataSet::SetAbout).Stored(false),
        Prop("AutoRefresh", &TASADataSet::AutoRefresh, &TASADataSet::SetAutoRefresh).Default(false),
        Prop("DatabaseName", &TASADataSet::DatabaseName, &TASADataSet::SetDatabaseName),
        Prop("OnUpdateError", &TASADataSet::OnUpdateError, &TASADataSet::SetOnUpdateError),
        Prop("OnUpdateRecord", &TASADataSet::OnUpdateRecord, &TASADataSet::SetOnUpdateRecord),
    }};

const Published<TASATable, TASADataSet> kTableProps{
    Prop("DefaultIndex", &TASATable::DefaultIndex, &TASATable::SetDefaultIndex).Default(true),
    Prop("Exclusive", &TASATable::Exclusive, &TASATable::SetExclusive).Default(false),
    Prop("FieldDefs", &vcl::TDataSet::FieldDefs, &TASATable::SetFieldDefs)
        .Stored(&TASATable::FieldDefsStored),
    Prop("IndexDefs", &TASATable::IndexDefs, &TASATable::SetIndexDefs).Stored(&TASATable::IndexDefsStored),
    Prop("IndexFieldNames", &TASATable::IndexFieldNames, &TASATable::SetIndexFieldNames),
    Prop("IndexName", &TASATable::IndexName, &TASATable::SetIndexName),
    Prop("MasterFields", &TASATable::MasterFields, &TASATable::SetMasterFields),
    Prop("MasterSource", &TASATable::MasterSource, &TASATable::SetMasterSource),
    Prop("ReadOnly", &TASATable::ReadOnly, &TASATable::SetReadOnly).Default(false),
    Prop("StoreDefs", &TASATable::StoreDefs, &TASATable::SetStoreDefs).Default(false),
    Prop("TableName", &TASATable::TableName, &TASATable::SetTableName).OfType("TFileName"),
    Prop("UpdateMode", &TASADataSet::UpdateMode, &TASADataSet::SetUpdateMode).Default(vcl::upWhereAll),
    Prop("UpdateObject", &TASADataSet::UpdateObject, &TASADataSet::SetUpdateObject),
};

const Published<TASAQuery, TASADataSet> kQueryProps{
    Prop("DataSource", &TASAQuery::DataSource, &TASAQuery::SetDataSource),
    Prop("ParamCheck", &TASAQuery::ParamCheck, &TASAQuery::SetParamCheck).Default(true),
    Prop("RequestLive", &TASAQuery::RequestLive, &TASAQuery::SetRequestLive).Default(false),
    Prop("SQL", &TASAQuery::SQL, &TASAQuery::SetQuery).Stored(&TASAQuery::IsSQLStored),
    // Stored as "ParamData" (DefineProperties).
    Prop("Params", &TASAQuery::Params, &TASAQuery::SetParamsList).Stored(false),
    Prop("UniDirectional", &TASAQuery::UniDirectional, &TASAQuery::SetUniDirectional).Default(false),
    Prop("UpdateMode", &TASADataSet::UpdateMode, &TASADataSet::SetUpdateMode).Default(vcl::upWhereAll),
    Prop("UpdateObject", &TASADataSet::UpdateObject, &TASADataSet::SetUpdateObject),
};

const Published<TASAStoredProc, TASADataSet> kStoredProcProps{
    Prop("StoredProcName", &TASAStoredProc::StoredProcName, &TASAStoredProc::SetProcName),
    Prop("Overload", &TASAStoredProc::Overload, &TASAStoredProc::SetOverLoad).Default(0),
    // Stored as "ParamData" (DefineProperties).
    Prop("Params", &TASAStoredProc::Params, &TASAStoredProc::SetParamsList).Stored(false),
    Prop("ParamBindMode", &TASAStoredProc::ParamBindMode, &TASAStoredProc::SetParamBindMode)
        .Default(pbByName),
    Prop("UpdateObject", &TASADataSet::UpdateObject, &TASADataSet::SetUpdateObject),
};

const Published<TASASQLUpdateObject, vcl::TComponent> kUpdateObjectProps{};

// The three statements are always stored.
const Published<TASAUpdateSQL, TASASQLUpdateObject> kUpdateSQLProps{
    Prop("About", &TASAUpdateSQL::About, &TASAUpdateSQL::SetAbout).Stored(false),
    Prop("ModifySQL", &TASAUpdateSQL::ModifySQL, &TASAUpdateSQL::SetModifySQL),
    Prop("InsertSQL", &TASAUpdateSQL::InsertSQL, &TASAUpdateSQL::SetInsertSQL),
    Prop("DeleteSQL", &TASAUpdateSQL::DeleteSQL, &TASAUpdateSQL::SetDeleteSQL),
};

const bool kRegistered = [] {
    vcl::RegisterClasses<TASADatabase, TASATable, TASAQuery, TASAStoredProc, TASAUpdateSQL>();
    return true;
}();

}  // namespace

}  // namespace dorvane
