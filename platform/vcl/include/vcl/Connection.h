// TCustomConnection: the base of connection components (version-5 class library only).
//
// A connection keeps its connected state (stored in forms: a stored true value
// connects once loading ends), runs its connect and disconnect events around the
// descendant's DoConnect/DoDisconnect, and keeps a list of clients: objects that want
// to hear when it connects or disconnects, the datasets among them listed separately.
// The version-4 class library has no such class; components built for it bring
// their own base with the same contract.
#pragma once

#ifndef DORVANE_VCL4

#include <functional>
#include <string>
#include <vector>

#include "vcl/Classes.h"
#include "vcl/DBTypes.h"

namespace vcl {

class TDataSet;

// Told to a client when its connection connects (true) or disconnects (false).
using TConnectChangeEvent = std::function<void(TObject* sender, bool connecting)>;
// Asks the application for the user name and password of a connection.
using TLoginEvent = std::function<void(TObject* sender, std::string& userName, std::string& password)>;

class TCustomConnection : public TComponent {
  public:
    explicit TCustomConnection(TComponent* owner);
    ~TCustomConnection() override;
    // Disconnects through the descendant's overrides while the object is whole.
    void BeforeDestruction() override;

    void Open() { SetConnected(true); }
    void Close() { SetConnected(false); }
    bool Connected() { return GetConnected(); }
    // While reading a form a true value is only recorded (Loaded connects); otherwise
    // a change runs BeforeConnect, DoConnect, the clients' connect events and
    // AfterConnect, or BeforeDisconnect, the clients' events, DoDisconnect and
    // AfterDisconnect.
    virtual void SetConnected(bool value);
    bool LoginPrompt() const { return loginPrompt_; }
    void SetLoginPrompt(bool value) { loginPrompt_ = value; }
    TDataSet* DataSets(int index) { return GetDataSet(index); }
    int DataSetCount() { return GetDataSetCount(); }

    // A client hears of connects and disconnects through event (when given); a
    // dataset client also receives deConnectChange.
    virtual void RegisterClient(TObject* client, TConnectChangeEvent event = nullptr);
    virtual void UnRegisterClient(TObject* client);
    int ClientCount() const { return static_cast<int>(clients_.size()); }

    const TNotifyEvent& BeforeConnect() const { return beforeConnect_; }
    void SetBeforeConnect(TNotifyEvent value) { beforeConnect_ = std::move(value); }
    const TNotifyEvent& AfterConnect() const { return afterConnect_; }
    void SetAfterConnect(TNotifyEvent value) { afterConnect_ = std::move(value); }
    const TNotifyEvent& BeforeDisconnect() const { return beforeDisconnect_; }
    void SetBeforeDisconnect(TNotifyEvent value) { beforeDisconnect_ = std::move(value); }
    const TNotifyEvent& AfterDisconnect() const { return afterDisconnect_; }
    void SetAfterDisconnect(TNotifyEvent value) { afterDisconnect_ = std::move(value); }
    const TLoginEvent& OnLogin() const { return onLogin_; }
    void SetOnLogin(TLoginEvent value) { onLogin_ = std::move(value); }

    void Loaded() override;

  protected:
    virtual void DoConnect() {}
    virtual void DoDisconnect() {}
    virtual bool GetConnected() { return false; }
    virtual TDataSet* GetDataSet(int index);
    virtual int GetDataSetCount() { return static_cast<int>(dataSets_.size()); }
    void SendConnectEvent(bool connecting);
    // Asks for user name and password: OnLogin when assigned, else the application's
    // login dialog (false when it was cancelled).
    bool Login(const std::string& databaseName, std::string& userName, std::string& password);
    bool StreamedConnected() const { return streamedConnected_; }
    void SetStreamedConnected(bool value) { streamedConnected_ = value; }

  private:
    struct Client {
        TObject* client;
        TConnectChangeEvent event;
    };
    std::vector<Client> clients_;
    std::vector<TDataSet*> dataSets_;
    bool loginPrompt_ = false;
    bool streamedConnected_ = false;
    TNotifyEvent beforeConnect_;
    TNotifyEvent afterConnect_;
    TNotifyEvent beforeDisconnect_;
    TNotifyEvent afterDisconnect_;
    TLoginEvent onLogin_;
};

}  // namespace vcl

#endif  // DORVANE_VCL4
