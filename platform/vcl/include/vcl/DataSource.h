// Data sources and data links: how controls, detail datasets and other observers
// follow a dataset.
//
// A TDataSource connects one dataset to any number of TDataLink objects. The dataset
// sends its data events to its data sources, which pass them to their links (and fire
// OnDataChange, OnUpdateData, OnStateChange); a link turns them into the calls its
// descendant overrides (ActiveChanged, RecordChanged, DataSetChanged, DataSetScrolled,
// ...). Each link asks for a number of record buffers (BufferCount); the dataset keeps
// as many as its largest link asks for, and a link sees its own part of that window.
// TMasterDataLink is the link a detail dataset uses to follow its master's record.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "vcl/Classes.h"
#include "vcl/DBTypes.h"

namespace vcl {

class TDataSet;
class TDataLink;
class TField;

using TDataChangeEvent = std::function<void(TObject* sender, TField* field)>;

class TDataSource : public TComponent {
  public:
    explicit TDataSource(TComponent* owner);
    ~TDataSource() override;

    TDataSet* DataSet() const { return dataSet_; }
    // SCircularDataLink when the dataset leads back to this source.
    void SetDataSet(TDataSet* value);
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool value);
    bool AutoEdit() const { return autoEdit_; }
    void SetAutoEdit(bool value) { autoEdit_ = value; }
    // The dataset's state as the links see it (dsInactive while disabled).
    TDataSetState State() const { return state_; }
    // Puts the dataset into edit mode when AutoEdit is set and it is browsing.
    void Edit();
    // True when the dataset's master chain leads back to this source.
    bool IsLinkedTo(TDataSet* dataSet) const;

    const TNotifyEvent& OnStateChange() const { return onStateChange_; }
    void SetOnStateChange(TNotifyEvent value) { onStateChange_ = std::move(value); }
    const TDataChangeEvent& OnDataChange() const { return onDataChange_; }
    void SetOnDataChange(TDataChangeEvent value) { onDataChange_ = std::move(value); }
    const TNotifyEvent& OnUpdateData() const { return onUpdateData_; }
    void SetOnUpdateData(TNotifyEvent value) { onUpdateData_ = std::move(value); }

    int DataLinkCount() const { return static_cast<int>(dataLinks_.size()); }
    TDataLink* DataLinks(int index) const { return dataLinks_[static_cast<size_t>(index)]; }

    void Notification(TComponent* component, TOperation operation) override;

  private:
    friend class TDataSet;
    friend class TDataLink;
    void AddDataLink(TDataLink* link);
    void RemoveDataLink(TDataLink* link);
    void DataEvent(TDataEvent event, intptr_t info);
    void NotifyState();
    void NotifyDataLinks();
    void SetState(TDataSetState value);

    TDataSet* dataSet_ = nullptr;
    std::vector<TDataLink*> dataLinks_;
    bool enabled_ = true;
    bool autoEdit_ = true;
    TDataSetState state_ = dsInactive;
    TNotifyEvent onStateChange_;
    TDataChangeEvent onDataChange_;
    TNotifyEvent onUpdateData_;
};

// The observer's end of a data source. Descendants override the protected
// notifications; the base keeps Active, Editing and the link's part of the window.
class TDataLink : public TPersistent {
  public:
    TDataLink();
    ~TDataLink() override;

    TDataSource* DataSource() const { return dataSource_; }
    void SetDataSource(TDataSource* value);
    bool DataSourceFixed() const { return dataSourceFixed_; }
    void SetDataSourceFixed(bool value) { dataSourceFixed_ = value; }
    TDataSet* DataSet() const;
    bool Active() const { return active_; }
    bool Editing() const { return editing_; }
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool value);
    // The active record's index in this link's part of the window.
    int ActiveRecord() const;
    void SetActiveRecord(int value);
    int BufferCount() const { return bufferCount_; }
    void SetBufferCount(int value);
    // Records of this link's part of the window.
    int RecordCount() const;
    // Asks the data source to edit; true when the link is then editing.
    bool Edit();
    // Asks the link to write its pending value (deUpdateRecord).
    void UpdateRecord();

  protected:
    friend class TDataSource;
    friend class TDataSet;
    virtual void ActiveChanged() {}
    virtual void CheckBrowseMode() {}
    virtual void DataSetChanged() { RecordChanged(nullptr); }
    virtual void DataSetScrolled(int /*distance*/) { DataSetChanged(); }
    virtual void FocusControl(TField** /*field*/) {}
    virtual void EditingChanged() {}
    virtual void LayoutChanged() { DataSetChanged(); }
    virtual void RecordChanged(TField* /*field*/) {}
    virtual void UpdateData() {}
    int FirstRecord() const { return firstRecord_; }

  private:
    void DataEvent(TDataEvent event, intptr_t info);
    void UpdateState();
    void SetActive(bool value);
    void SetEditing(bool value);
    void UpdateRange();

    TDataSource* dataSource_ = nullptr;
    TDataLink* next_ = nullptr;
    int firstRecord_ = 0;
    int bufferCount_ = 1;
    bool readOnly_ = false;
    bool active_ = false;
    bool editing_ = false;
    bool updating_ = false;
    bool dataSourceFixed_ = false;
};

// A link that belongs to a detail dataset.
class TDetailDataLink : public TDataLink {
  public:
    virtual TDataSet* GetDetailDataSet() { return nullptr; }
    TDataSet* DetailDataSet() { return GetDetailDataSet(); }
};

// The link of a detail dataset to its master: Fields are the master's fields named
// by FieldNames; OnMasterChange fires when the master's record (or those fields)
// change, OnMasterDisable when the link loses its master.
class TMasterDataLink : public TDetailDataLink {
  public:
    explicit TMasterDataLink(TDataSet* dataSet);
    ~TMasterDataLink() override;

    const std::string& FieldNames() const { return fieldNames_; }
    void SetFieldNames(const std::string& value);
    TList* Fields() { return &fields_; }
    TField* Field(int index) const { return static_cast<TField*>(fields_.Items(index)); }
    int FieldCount() const { return fields_.Count(); }
    const TNotifyEvent& OnMasterChange() const { return onMasterChange_; }
    void SetOnMasterChange(TNotifyEvent value) { onMasterChange_ = std::move(value); }
    const TNotifyEvent& OnMasterDisable() const { return onMasterDisable_; }
    void SetOnMasterDisable(TNotifyEvent value) { onMasterDisable_ = std::move(value); }
    TDataSet* GetDetailDataSet() override { return dataSet_; }

  protected:
    void ActiveChanged() override;
    void CheckBrowseMode() override;
    void LayoutChanged() override;
    void RecordChanged(TField* field) override;

  private:
    TDataSet* dataSet_;
    std::string fieldNames_;
    TList fields_;
    TNotifyEvent onMasterChange_;
    TNotifyEvent onMasterDisable_;
};

}  // namespace vcl
