#pragma once

#include "ostrum/io/DataIO.h"
#include "ostrum/log/LogCallback.h"
#include "ostrum/server/AbstractReflectSession.h"
#include "ostrum/server/ReflectSessionFactory.h"
#include "ostrum/server/ServerComponentHost.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace ostrum::testing_support
{

/// A server without an event loop: it attaches and detaches components the way the reflect server does, records
/// what they ask of it and handles a lost connection like the server's DisconnectSession.
class FakeServerHost : public ServerComponentHost
{
public:
    const SessionTable& GetSessions() const override { return sessions; }
    const FactoryTable& GetFactories() const override { return factories; }

    status_t AddNewSession(const Ref<AbstractReflectSession>& session, const ConstSocketRef&) override
    {
        addedSessions.push_back(session.GetItemPointer());
        return addResult;
    }

    status_t AddNewConnectSession(const Ref<AbstractReflectSession>& session, const IPAddress&, uint16_t port, uint64_t,
                                  uint64_t) override
    {
        addedSessions.push_back(session.GetItemPointer());
        connectPorts.push_back(port);
        return addResult;
    }

    void EndServer() override { ++endServerCalls; }

    bool DisconnectSession(AbstractReflectSession& session) override
    {
        ++disconnectCalls;
        const bool ending = session.HandleConnectionLoss();
        if (ending)
            AddLameDuckSession(session);
        return ending;
    }

    void AddLameDuckSession(AbstractReflectSession& session) override { lameDucks.push_back(&session); }

    bool IsHeldForWakeUp(const String& idText) const override { return heldForWakeUp && idText == heldIDText; }

    /// Attaching as the server does: owner first, then the hook, then the mark, or the detach hook on failure.
    status_t Attach(ServerComponent& component)
    {
        component.SetOwner(this);
        const status_t status = component.AttachedToServer();
        if (status.IsError())
        {
            component.AboutToDetachFromServer();
            component.SetOwner(nullptr);
            return status;
        }
        component.SetFullyAttached(true);
        return kSuccess;
    }

    void Detach(ServerComponent& component)
    {
        component.SetFullyAttached(false);
        component.AboutToDetachFromServer();
        component.SetOwner(nullptr);
    }

    SessionTable sessions;
    FactoryTable factories;
    status_t addResult = kSuccess;
    std::vector<const AbstractReflectSession*> addedSessions;
    std::vector<uint16_t> connectPorts;
    int endServerCalls = 0;
    int disconnectCalls = 0;
    std::vector<const AbstractReflectSession*> lameDucks;
    bool heldForWakeUp = false;
    String heldIDText;
};

/// Copies every log line to standard error, where death tests look for the assertion text.
inline void EchoLogToStandardError()
{
    class Echo : public LogLineCallback
    {
    protected:
        void LogLine(const LogRecord& record) override { std::fprintf(stderr, "%s\n", record.text); }
    };
    (void)AddLogCallback(Ref<LogCallback>(new Echo));
}

/// A byte stream in memory: reads come from `input`, writes go to `output`; Shutdown is recorded.
class FakeDataIO : public DataIO
{
public:
    int32_t Read(void* buffer, uint32_t size) override
    {
        if (shutDown)
            return -1;
        const uint32_t count = std::min<uint32_t>(size, static_cast<uint32_t>(input.size()));
        input.copy(static_cast<char*>(buffer), count);
        input.erase(0, count);
        return static_cast<int32_t>(count);
    }

    int32_t Write(const void* bytes, uint32_t size) override
    {
        if (shutDown)
            return -1;
        output.append(static_cast<const char*>(bytes), size);
        return static_cast<int32_t>(size);
    }

    void FlushOutput() override {}
    void Shutdown() override { shutDown = true; }
    const ConstSocketRef& GetReadSelectSocket() const override { return GetNullSocket(); }
    const ConstSocketRef& GetWriteSelectSocket() const override { return GetNullSocket(); }

    std::string input;
    std::string output;
    bool shutDown = false;
};

} // namespace ostrum::testing_support
