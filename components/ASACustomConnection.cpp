// The version-4 connection base (see ASACustomConnection.h).
#ifdef DORVANE_VCL4

#include "ASACustomConnection.h"

#include <algorithm>

#include "vcl/DBConsts.h"
#include "vcl/DBErrors.h"
#include "vcl/Forms.h"

namespace dorvane {

TASACustomConnection::TASACustomConnection(vcl::TComponent* owner) : vcl::TComponent(owner) {}

TASACustomConnection::~TASACustomConnection() = default;

void TASACustomConnection::BeforeDestruction() {
    Destroying();
    try {
        SetConnected(false);
    } catch (const std::exception& e) {
        vcl::Application().HandleException(this, e);
    }
    vcl::TComponent::BeforeDestruction();
}

void TASACustomConnection::SetConnected(bool value) {
    if (ComponentState().Contains(vcl::csReading) && value) {
        streamedConnected_ = true;
        return;
    }
    if (value == GetConnected()) {
        return;
    }
    if (value) {
        if (beforeConnect_) {
            beforeConnect_(this);
        }
        DoConnect();
        SendConnectEvent(true);
        if (afterConnect_) {
            afterConnect_(this);
        }
    } else {
        if (beforeDisconnect_) {
            beforeDisconnect_(this);
        }
        SendConnectEvent(false);
        DoDisconnect();
        if (afterDisconnect_) {
            afterDisconnect_(this);
        }
    }
}

void TASACustomConnection::Loaded() {
    vcl::TComponent::Loaded();
    try {
        if (streamedConnected_) {
            SetConnected(true);
        }
    } catch (const std::exception& e) {
        if (!ComponentState().Contains(vcl::csDesigning)) {
            throw;
        }
        vcl::Application().HandleException(this, e);
    }
}

void TASACustomConnection::RegisterClient(vcl::TObject* client, TConnectChangeEvent event) {
    clients_.push_back(client);
    connectEvents_.push_back(std::move(event));
    if (auto* dataSet = dynamic_cast<vcl::TDataSet*>(client)) {
        dataSets_.push_back(dataSet);
    }
}

void TASACustomConnection::UnRegisterClient(vcl::TObject* client) {
    if (auto* dataSet = dynamic_cast<vcl::TDataSet*>(client)) {
        std::erase(dataSets_, dataSet);
    }
    const auto it = std::find(clients_.begin(), clients_.end(), client);
    if (it != clients_.end()) {
        const auto index = it - clients_.begin();
        clients_.erase(it);
        connectEvents_.erase(connectEvents_.begin() + index);
    }
}

void TASACustomConnection::SendConnectEvent(bool connecting) {
    // A client may unregister while it hears the event; walk copies.
    const std::vector<vcl::TObject*> clients = clients_;
    const std::vector<TConnectChangeEvent> events = connectEvents_;
    for (size_t i = 0; i < clients.size(); ++i) {
        if (events[i]) {
            events[i](this, connecting);
        }
        if (auto* dataSet = dynamic_cast<vcl::TDataSet*>(clients[i])) {
            dataSet->DataEvent(vcl::deConnectChange, connecting ? 1 : 0);
        }
    }
}

vcl::TDataSet* TASACustomConnection::GetDataSet(int index) {
    if (index < 0 || index >= static_cast<int>(dataSets_.size())) {
        vcl::DatabaseError(vcl::SFieldIndexError, this);
    }
    return dataSets_[static_cast<size_t>(index)];
}

}  // namespace dorvane

#endif  // DORVANE_VCL4
