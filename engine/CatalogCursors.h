// The catalog cursors: lists of tables, stored procedures, procedure
// parameters, fields and indexes that the components read row by row through
// the ordinary cursor operations. The first three run a catalog query and
// turn each row into a descriptor record (table, procedure, SPParamDesc); the
// last two serve a copy of an array of descriptors (IDXDesc, FLDDesc) that
// the connection took from an open cursor. Each takes over the virtual
// operations of TNativeDataSet that it needs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "NativeCursor.h"

namespace dorvane {

#pragma pack(push, 1)
// A row of the table list.
struct TBLBaseDesc {
    vcl::DBITBLNAME szName;
    vcl::DBITBLNAME szFileName;
    char szExt[4];
    vcl::DBINAME szType;
    int32_t dtDate;
    int32_t tmTime;
    int32_t iSize;
    BOOL16 bView;
    BOOL16 bSynonym;
};

// A row of the procedure list.
struct SPDesc {
    char szName[65];
    int32_t dtDate;
    int32_t tmTime;
};
#pragma pack(pop)

static_assert(sizeof(TBLBaseDesc) == 574);
static_assert(sizeof(SPDesc) == 73);

// Most characters of a procedure name that the parameter list looks up.
constexpr size_t kProcNameCapacity = 255;

class TTableList : public TNativeDataSet {
  public:
    TTableList(TNativeConnect* connect, TContainer* container, int32_t extended, int32_t system,
               const char* wild);

    uint16_t GetBufferSize() override { return sizeof(TBLBaseDesc); }
    void GetNextRecord(DBILockType lock, void* record, RECProps* props) override;
    void OpenTable() override;

    // The catalog query of the list: user tables only unless System.
    static std::string QueryText(bool system);

  private:
    int32_t extended_;
    int32_t system_;
    std::string wild_;
};

class TProcList : public TNativeDataSet {
  public:
    TProcList(TNativeConnect* connect, TContainer* container, int32_t extended, int32_t system,
              const char* wild);

    uint16_t GetBufferSize() override { return sizeof(SPDesc); }
    void GetNextRecord(DBILockType lock, void* record, RECProps* props) override;
    void OpenTable() override;

    static std::string QueryText();
};

class TProcParamList : public TNativeDataSet {
  public:
    TProcParamList(TNativeConnect* connect, TContainer* container, const char* procName);

    uint16_t GetBufferSize() override { return sizeof(SPParamDesc); }
    void InternalFirstRecord() override;
    void GetNextRecord(DBILockType lock, void* record, RECProps* props) override;
    void OpenTable() override;

    // The catalog query for the parameters of the procedure named in
    // owner.name (the owner is not used; a name without owner matches none).
    static std::string QueryText(const std::string& qualifiedName);
    // Field type and subtype of a catalog domain number.
    static void DomainType(int domainId, uint16_t& fldType, uint16_t& subType);
    // Parameter direction from the catalog's 'Y'/'N' in and out marks.
    static vcl::STMTParamType ParamType(const std::string& in, const std::string& out);

  private:
    uint16_t paramNumber_ = 1;
};

class TIndexList : public TNativeDataSet {
  public:
    TIndexList(TNativeConnect* connect, TContainer* container, const IDXDesc* descs, uint16_t count);
    ~TIndexList() override;

    uint16_t GetBufferSize() override { return rowSize_; }
    uint16_t GetWorkBufferSize() override { return rowSize_; }
    void GetNextRecord(DBILockType lock, void* record, RECProps* props) override;
    void SetToBegin() override;

    uint16_t Count() const { return count_; }

  protected:
    // Rows of RowSize bytes each, copied from Rows when it is given.
    TIndexList(TNativeConnect* connect, TContainer* container, const void* rows, uint16_t count,
               uint16_t rowSize);

  private:
    uint16_t rowSize_;
    std::vector<uint8_t> rows_;
    uint16_t count_;
    uint16_t position_ = 0;
};

class TFieldList : public TIndexList {
  public:
    TFieldList(TNativeConnect* connect, TContainer* container, const FLDDesc* descs, uint16_t count);

    uint16_t GetBufferSize() override { return sizeof(FLDDesc); }
};

// True for the cursors above: they list a catalog, not a table's rows.
bool IsCatalogCursor(const TNativeDataSet* cursor);

}  // namespace dorvane
