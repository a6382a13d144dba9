// TDataSource and the data links: the dispatch of a dataset's data events to the
// objects that follow it, and each link's part of the dataset's buffer window.
#include "vcl/DataSource.h"

#include <algorithm>

#include "vcl/DataSet.h"

namespace vcl {

// ---------------------------------------------------------------------------------------
// TDataSource

TDataSource::TDataSource(TComponent* owner) : TComponent(owner) {}

TDataSource::~TDataSource() {
    // Cleared first, because detaching the dataset below can change the state, and the handler
    // should not be called for a source being destroyed.
    onStateChange_ = nullptr;
    SetDataSet(nullptr);
    // RemoveDataLink takes the link out of the list, which ends the loop. The links live on with
    // no source and become inactive.
    while (!dataLinks_.empty())
        RemoveDataLink(dataLinks_.back());
}

void TDataSource::SetDataSet(TDataSet* value) {
    if (value == dataSet_)
        return;
    // Tested before the old dataset is detached, so a refused assignment leaves the source as it
    // was.
    if (IsLinkedTo(value))
        DatabaseError(SCircularDataLink, this);
    if (dataSet_ != nullptr) {
        dataSet_->RemoveFreeNotification(this);
        dataSet_->RemoveDataSource(this);
    }
    if (value != nullptr) {
        value->AddDataSource(this);
        value->FreeNotification(this);
    }
}

void TDataSource::Notification(TComponent* component, TOperation operation) {
    TComponent::Notification(component, operation);
    // A dataset detaches its sources when it goes; this covers one that could not.
    if (operation == opRemove && component == dataSet_) {
        dataSet_ = nullptr;
        NotifyState();
    }
}

// A disabled source reports dsInactive whatever the dataset's state is, so its links behave as if
// the dataset were closed.
void TDataSource::SetEnabled(bool value) {
    enabled_ = value;
    NotifyState();
}

void TDataSource::Edit() {
    if (autoEdit_ && state_ == dsBrowse)
        dataSet_->Edit();
}

// Follows the chain from a dataset to its master source and on to that source's dataset. If a
// detail dataset takes its master from this source, giving the source that dataset would close a
// circle, and the result is true. Null gives false, so detaching is always allowed.
bool TDataSource::IsLinkedTo(TDataSet* dataSet) const {
    while (dataSet != nullptr) {
        TDataSource* source = dataSet->DataSource();
        if (source == nullptr)
            break;
        if (source == this)
            return true;
        dataSet = source->DataSet();
    }
    return false;
}

void TDataSource::AddDataLink(TDataLink* link) {
    dataLinks_.push_back(link);
    link->dataSource_ = this;
    // The window grows before the link becomes active, because activation runs UpdateRange, which
    // reads the dataset's buffer count.
    if (dataSet_ != nullptr)
        dataSet_->UpdateBufferCount();
    link->UpdateState();
}

void TDataSource::RemoveDataLink(TDataLink* link) {
    // Cleared before UpdateState, which then finds no source and switches the link off. The
    // dataset's window is sized afterwards, without this link.
    link->dataSource_ = nullptr;
    std::erase(dataLinks_, link);
    link->UpdateState();
    if (dataSet_ != nullptr)
        dataSet_->UpdateBufferCount();
}

void TDataSource::DataEvent(TDataEvent event, intptr_t info) {
    if (event == deUpdateState) {
        NotifyState();
        return;
    }
    // Except for deUpdateState, events are dropped while the source is inactive, as its links then
    // show no data.
    if (state_ == dsInactive)
        return;
    // A link may add or remove links while it handles the event, so the loop runs over a copy and
    // looks each link up again before calling it.
    std::vector<TDataLink*> links = dataLinks_;
    for (TDataLink* link : links) {
        if (std::find(dataLinks_.begin(), dataLinks_.end(), link) != dataLinks_.end())
            link->DataEvent(event, info);
    }
    switch (event) {
        case deFieldChange:
            if (onDataChange_)
                onDataChange_(this, reinterpret_cast<TField*>(info));
            break;
        case deRecordChange:
        case deDataSetChange:
        case deDataSetScroll:
        case deLayoutChange:
            // A null field means that the record as a whole may have changed; only deFieldChange
            // names one field.
            if (onDataChange_)
                onDataChange_(this, nullptr);
            break;
        case deUpdateRecord:
            if (onUpdateData_)
                onUpdateData_(this);
            break;
        default:
            break;
    }
}

void TDataSource::NotifyState() {
    if (enabled_ && dataSet_ != nullptr) {
        SetState(dataSet_->State());
    } else {
        SetState(dsInactive);
    }
}

void TDataSource::SetState(TDataSetState value) {
    if (state_ == value)
        return;
    const TDataSetState prior = state_;
    // Stored before the links are told, because they read State() to find out whether they are
    // active or editing.
    state_ = value;
    NotifyDataLinks();
    if (!ComponentState().Contains(csDestroying)) {
        if (onStateChange_)
            onStateChange_(this);
        // Leaving dsInactive makes data appear where there was none, so listeners get a data
        // change as well.
        if (prior == dsInactive && onDataChange_)
            onDataChange_(this, nullptr);
    }
}

// Links with one buffer hear first, then the multi-record ones (grids), as the
// single-record controls must be up to date when a grid repaints.
void TDataSource::NotifyDataLinks() {
    std::vector<TDataLink*> links = dataLinks_;
    for (auto it = links.rbegin(); it != links.rend(); ++it) {
        if ((*it)->bufferCount_ == 1)
            (*it)->UpdateState();
    }
    for (auto it = links.rbegin(); it != links.rend(); ++it) {
        if ((*it)->bufferCount_ > 1)
            (*it)->UpdateState();
    }
}

// ---------------------------------------------------------------------------------------
// TDataLink

TDataLink::TDataLink() = default;

TDataLink::~TDataLink() {
    active_ = false;
    editing_ = false;
    dataSourceFixed_ = false;
    if (dataSource_ != nullptr) {
        // No notifications to a half-destroyed descendant: leave quietly.
        TDataSource* source = dataSource_;
        dataSource_ = nullptr;
        // Erased directly and not through RemoveDataLink, which would call UpdateState and with it
        // the virtual notifications.
        std::erase(source->dataLinks_, this);
        if (source->dataSet_ != nullptr)
            source->dataSet_->UpdateBufferCount();
    }
}

void TDataLink::SetDataSource(TDataSource* value) {
    if (dataSource_ == value)
        return;
    if (dataSourceFixed_)
        DatabaseError(SDataSourceChange, dataSource_);
    // Leaves the old source before joining the new one, so the link is never in two lists at once.
    if (dataSource_ != nullptr)
        dataSource_->RemoveDataLink(this);
    if (value != nullptr)
        value->AddDataLink(this);
}

TDataSet* TDataLink::DataSet() const {
    return dataSource_ != nullptr ? dataSource_->DataSet() : nullptr;
}

void TDataLink::SetReadOnly(bool value) {
    if (readOnly_ != value) {
        readOnly_ = value;
        UpdateState();
    }
}

// Derives both flags from the source's state: without a source both are false, and a read-only
// link never counts as editing even while the dataset is.
void TDataLink::UpdateState() {
    SetActive(dataSource_ != nullptr && dataSource_->State() != dsInactive);
    SetEditing(dataSource_ != nullptr && dsEditModes.Contains(dataSource_->State()) && !readOnly_);
}

void TDataLink::SetActive(bool value) {
    if (active_ == value)
        return;
    active_ = value;
    if (value) {
        // The range is settled before ActiveChanged, so a descendant can already ask for its rows
        // there.
        UpdateRange();
    } else {
        firstRecord_ = 0;
    }
    ActiveChanged();
}

void TDataLink::SetEditing(bool value) {
    if (editing_ == value)
        return;
    editing_ = value;
    EditingChanged();
}

// Keeps the link's part of the window inside the dataset's window and around the
// active record.
void TDataLink::UpdateRange() {
    TDataSet* dataSet = DataSet();
    // The lowest start that still shows the active record on the last row. With activeRecord_ 7, a
    // link of 5 and a dataset window of 10, minFirst is 3 and maxFirst is 5, so a firstRecord_ of
    // 0 becomes 3.
    int minFirst = std::max(dataSet->activeRecord_ - bufferCount_ + 1, 0);
    int maxFirst = std::max(dataSet->bufferCount_ - bufferCount_, 0);
    maxFirst = std::min(maxFirst, dataSet->activeRecord_);
    if (firstRecord_ < minFirst)
        firstRecord_ = minFirst;
    if (firstRecord_ > maxFirst)
        firstRecord_ = maxFirst;
    // While the active record is above the link's last row, the range moves back by one record. In
    // the example, a firstRecord_ of 5 becomes 4.
    if (firstRecord_ != 0 && dataSet->activeRecord_ - firstRecord_ < bufferCount_ - 1)
        --firstRecord_;
}

// Turns the window index into a row of this link: activeRecord_ 7 with firstRecord_ 3 is row 4. In
// dsSetKey there is one row of key values, so the answer is 0.
int TDataLink::ActiveRecord() const {
    if (dataSource_->State() == dsSetKey)
        return 0;
    return DataSet()->activeRecord_ - firstRecord_;
}

void TDataLink::SetActiveRecord(int value) {
    if (dataSource_->State() != dsSetKey)
        DataSet()->activeRecord_ = value + firstRecord_;
}

int TDataLink::RecordCount() const {
    if (dataSource_->State() == dsSetKey)
        return 1;
    return std::min(DataSet()->recordCount_, bufferCount_);
}

void TDataLink::SetBufferCount(int value) {
    if (bufferCount_ == value)
        return;
    bufferCount_ = value;
    if (active_) {
        // The dataset's window is resized first, since that can move the active record and
        // UpdateRange works from the new values.
        DataSet()->UpdateBufferCount();
        UpdateRange();
    }
}

// The result is the link's state after the attempt: a dataset entering edit mode sets editing_
// through the source's state change. It stays false when the source's autoEdit_ is off or the link
// is read-only.
bool TDataLink::Edit() {
    if (!readOnly_ && dataSource_ != nullptr)
        dataSource_->Edit();
    return editing_;
}

void TDataLink::UpdateRecord() {
    // Fields written by UpdateData send change events back to this link. While the flag is set
    // DataEvent ignores them, so the control is not reloaded halfway. It is cleared on failure
    // too, or later changes would be ignored.
    updating_ = true;
    try {
        UpdateData();
    } catch (...) {
        updating_ = false;
        throw;
    }
    updating_ = false;
}

void TDataLink::DataEvent(TDataEvent event, intptr_t info) {
    if (event == deUpdateState) {
        UpdateState();
        return;
    }
    if (!active_)
        return;
    switch (event) {
        case deFieldChange:
        case deRecordChange:
            if (!updating_)
                RecordChanged(reinterpret_cast<TField*>(info));
            break;
        case deDataSetChange:
        case deDataSetScroll:
        case deLayoutChange: {
            int count = 0;
            if (dataSource_->State() != dsSetKey) {
                const int active = DataSet()->activeRecord_;
                // The start of the range follows the records that scrolled and is then corrected
                // to include the active one. With firstRecord_ 0, a link of 5, activeRecord_ 4 and
                // a distance of -2, first is -2 and last is 2, so count is 2 and firstRecord_
                // returns to 0. DataSetScrolled(2) then tells a grid how far its rows moved.
                const int first = firstRecord_ + static_cast<int>(info);
                const int last = first + bufferCount_ - 1;
                if (active > last) {
                    count = active - last;
                } else if (active < first) {
                    count = active - first;
                }
                firstRecord_ = first + count;
            }
            if (event == deDataSetChange) {
                DataSetChanged();
            } else if (event == deDataSetScroll) {
                DataSetScrolled(count);
            } else {
                LayoutChanged();
            }
            break;
        }
        case deUpdateRecord:
            UpdateRecord();
            break;
        case deCheckBrowseMode:
            CheckBrowseMode();
            break;
        case deFocusControl:
            FocusControl(reinterpret_cast<TField**>(info));
            break;
        default:
            break;
    }
}

// ---------------------------------------------------------------------------------------
// TMasterDataLink

TMasterDataLink::TMasterDataLink(TDataSet* dataSet) : dataSet_(dataSet) {}

TMasterDataLink::~TMasterDataLink() = default;

void TMasterDataLink::SetFieldNames(const std::string& value) {
    if (fieldNames_ != value) {
        fieldNames_ = value;
        ActiveChanged();
    }
}

// Looks up the master fields again and tells the detail dataset the outcome: the change event when
// there are fields to link by, the disable event when the master is inactive or no fields are
// named.
void TMasterDataLink::ActiveChanged() {
    fields_.Clear();
    if (Active()) {
        try {
            DataSet()->GetFieldList(&fields_, fieldNames_);
        } catch (...) {
            // A failed lookup must not leave a partial list, which would link the detail by only
            // some of its fields.
            fields_.Clear();
            throw;
        }
    }
    // A detail that is closed or being destroyed has no records to adjust, so neither event is
    // raised.
    if (dataSet_->Active() && !dataSet_->ComponentState().Contains(csDestroying)) {
        if (Active() && fields_.Count() > 0) {
            if (onMasterChange_)
                onMasterChange_(this);
        } else if (onMasterDisable_) {
            onMasterDisable_(this);
        }
    }
}

// The master is about to leave or post its record, so pending edits in the detail are posted or
// cancelled while they still belong to it.
void TMasterDataLink::CheckBrowseMode() {
    if (dataSet_->Active())
        dataSet_->CheckBrowseMode();
}

// The field list may have changed with the layout, so the names are looked up again.
void TMasterDataLink::LayoutChanged() {
    ActiveChanged();
}

// A null field means another master record, which always matters to the detail. A change to one
// field matters only if the link uses that field, so editing other master fields does not disturb
// the detail.
void TMasterDataLink::RecordChanged(TField* field) {
    if (DataSource()->State() != dsSetKey && dataSet_->Active() && fields_.Count() > 0 &&
        (field == nullptr || fields_.IndexOf(field) >= 0) && onMasterChange_) {
        onMasterChange_(this);
    }
}

}  // namespace vcl
