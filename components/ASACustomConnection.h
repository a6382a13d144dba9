// TASACustomConnection: the connection base of the database component in the
// build for the version-4 class library, which has no TCustomConnection. It
// keeps the same contract as the version-5 class: the connected state with its
// four events around the descendant's DoConnect/DoDisconnect, a stored true
// Connected that connects once loading ends, and the list of clients (objects
// that hear of connects and disconnects), with the datasets among them listed
// separately. Destruction disconnects while the object is still whole.
#pragma once

#ifdef DORVANE_VCL4

#include <functional>
#include <string>
#include <vector>

#include "vcl/Classes.h"
#include "vcl/DataSet.h"

namespace dorvane {

// Told to a client when its connection connects (true) or disconnects (false).
using TConnectChangeEvent = std::function<void(vcl::TObject* sender, bool connecting)>;

class TASACustomConnection : public vcl::TComponent {
  public:
    explicit TASACustomConnection(vcl::TComponent* owner);
    ~TASACustomConnection() override;
    // Disconnects through the descendant's overrides while the object is whole.
    void BeforeDestruction() override;

    void Open() { SetConnected(true); }
    void Close() { SetConnected(false); }
    bool Connected() { return GetConnected(); }
    // While reading a form a true value is only recorded (Loaded connects);
    // otherwise a change runs BeforeConnect, DoConnect, the clients' events
    // and AfterConnect, or BeforeDisconnect, the clients' events,
    // DoDisconnect and AfterDisconnect.
    virtual void SetConnected(bool value);
    bool LoginPrompt() const { return loginPrompt_; }
    void SetLoginPrompt(bool value) { loginPrompt_ = value; }
    vcl::TDataSet* DataSets(int index) { return GetDataSet(index); }
    int DataSetCount() { return GetDataSetCount(); }

    // Adds a client (and, for a dataset, to the dataset list); event, when
    // given, is called with the client on every connect and disconnect.
    virtual void RegisterClient(vcl::TObject* client, TConnectChangeEvent event = nullptr);
    virtual void UnRegisterClient(vcl::TObject* client);
    int ClientCount() const { return static_cast<int>(clients_.size()); }

    const vcl::TNotifyEvent& BeforeConnect() const { return beforeConnect_; }
    void SetBeforeConnect(vcl::TNotifyEvent value) { beforeConnect_ = std::move(value); }
    const vcl::TNotifyEvent& AfterConnect() const { return afterConnect_; }
    void SetAfterConnect(vcl::TNotifyEvent value) { afterConnect_ = std::move(value); }
    const vcl::TNotifyEvent& BeforeDisconnect() const { return beforeDisconnect_; }
    void SetBeforeDisconnect(vcl::TNotifyEvent value) { beforeDisconnect_ = std::move(value); }
    const vcl::TNotifyEvent& AfterDisconnect() const { return afterDisconnect_; }
    void SetAfterDisconnect(vcl::TNotifyEvent value) { afterDisconnect_ = std::move(value); }

    void Loaded() override;

  protected:
    virtual void DoConnect() {}
    virtual void DoDisconnect() {}
    virtual bool GetConnected() { return false; }
    virtual vcl::TDataSet* GetDataSet(int index);
    virtual int GetDataSetCount() { return static_cast<int>(dataSets_.size()); }
    // Calls every client's event with the client, this connection and the flag,
    // and tells dataset clients through deConnectChange.
    void SendConnectEvent(bool connecting);
    bool StreamedConnected() const { return streamedConnected_; }
    void SetStreamedConnected(bool value) { streamedConnected_ = value; }

  private:
    // The clients and, in parallel, their connect-event procedures.
    std::vector<vcl::TObject*> clients_;
    std::vector<TConnectChangeEvent> connectEvents_;
    std::vector<vcl::TDataSet*> dataSets_;
    bool loginPrompt_ = false;
    bool streamedConnected_ = false;
    vcl::TNotifyEvent beforeConnect_;
    vcl::TNotifyEvent afterConnect_;
    vcl::TNotifyEvent beforeDisconnect_;
    vcl::TNotifyEvent afterDisconnect_;
};

}  // namespace dorvane

#endif  // DORVANE_VCL4
