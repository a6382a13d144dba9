// TCustomConnection: the connected state with its events, the client list and the
// login through the application's dialog (version-5 class library only).
#ifndef DORVANE_VCL4

#include "vcl/Connection.h"

#include <algorithm>

#include "vcl/DataSet.h"
#include "vcl/Forms.h"

namespace vcl {

// Switches a connection on and off and tells its registered clients about each switch.
// SetConnected is the one path for both directions: it fires the before event, makes the change,
// broadcasts to the clients and fires the after event. A request to connect that arrives while the
// component is being read is only noted, and Loaded carries it out afterwards. BeforeDestruction
// uses the same path to disconnect.
TCustomConnection::TCustomConnection(TComponent* owner) : TComponent(owner) {}

TCustomConnection::~TCustomConnection() = default;

// Disconnects here because the derived parts of the object are already gone when this class's
// destructor runs. A standard exception goes to the application's handler, so destruction
// continues.
void TCustomConnection::BeforeDestruction() {
    Destroying();
    try {
        SetConnected(false);
    } catch (const std::exception& e) {
        Application().HandleException(this, e);
    }
    TComponent::BeforeDestruction();
}

void TCustomConnection::SetConnected(bool value) {
    // Only true is put off; false during reading takes the normal path below.
    if (ComponentState().Contains(csReading) && value) {
        streamedConnected_ = true;
        return;
    }
    // Setting the current state again fires no events.
    if (value == GetConnected())
        return;
    if (value) {
        if (beforeConnect_)
            beforeConnect_(this);
        DoConnect();
        SendConnectEvent(true);
        if (afterConnect_)
            afterConnect_(this);
    } else {
        if (beforeDisconnect_)
            beforeDisconnect_(this);
        // Clients hear of a disconnect before DoDisconnect runs, but of a connect only after
        // DoConnect has returned.
        SendConnectEvent(false);
        DoDisconnect();
        if (afterDisconnect_)
            afterDisconnect_(this);
    }
}

void TCustomConnection::Loaded() {
    TComponent::Loaded();
    try {
        if (streamedConnected_)
            SetConnected(true);
    } catch (const std::exception& e) {
        // At run time the failure reaches the caller; in the designer it is only reported, so
        // loading goes on.
        if (!ComponentState().Contains(csDesigning))
            throw;
        Application().HandleException(this, e);
    }
}

void TCustomConnection::RegisterClient(TObject* client, TConnectChangeEvent event) {
    clients_.push_back({client, std::move(event)});
    if (auto* dataSet = dynamic_cast<TDataSet*>(client))
        dataSets_.push_back(dataSet);
}

void TCustomConnection::UnRegisterClient(TObject* client) {
    if (auto* dataSet = dynamic_cast<TDataSet*>(client))
        std::erase(dataSets_, dataSet);
    auto it = std::find_if(clients_.begin(), clients_.end(),
                           [client](const Client& c) { return c.client == client; });
    if (it != clients_.end())
        clients_.erase(it);
}

void TCustomConnection::SendConnectEvent(bool connecting) {
    // A client may unregister while it hears the event; walk a copy.
    std::vector<Client> clients = clients_;
    for (const Client& client : clients) {
        if (client.event)
            client.event(this, connecting);
        if (auto* dataSet = dynamic_cast<TDataSet*>(client.client)) {
            dataSet->DataEvent(deConnectChange, connecting ? 1 : 0);
        }
    }
}

TDataSet* TCustomConnection::GetDataSet(int index) {
    // DatabaseError throws, so a bad index never reaches the cast to size_t.
    if (index < 0 || index >= static_cast<int>(dataSets_.size()))
        DatabaseError(SFieldIndexError, this);
    return dataSets_[static_cast<size_t>(index)];
}

bool TCustomConnection::Login(const std::string& databaseName, std::string& userName, std::string& password) {
    // A handler's return counts as success; it can refuse the login only by throwing.
    if (onLogin_) {
        onLogin_(this, userName, password);
        return true;
    }
    return LoginDialogEx(databaseName, userName, password, false);
}

}  // namespace vcl

#endif  // DORVANE_VCL4
