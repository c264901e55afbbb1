#pragma once

#include "engine/Backend.h"

#include <QString>
#include <memory>

namespace tw::classic {

class Recordset;

// The program's stand-in for an ADO connection: opened from a connection string, it serves
// every statement of one operation and closes its database when released.
class Connection {
  public:
    static constexpr int adModeUnknown = 0;
    static constexpr int adModeRead = 1;
    static constexpr int adModeReadWrite = 3;
    static constexpr int adUseServer = 2;
    static constexpr int adUseClient = 3;
    static constexpr int adSchemaTables = 20;

    Connection() = default;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    Connection(Connection&&) noexcept = default;
    Connection& operator=(Connection&&) noexcept = default;
    ~Connection() = default;

    // Only adModeReadWrite asks the engine for a database it may change; anything else opens
    // it read-only, on every engine.
    int Mode = adModeUnknown;
    int CursorLocation = adUseServer;

    void Open(const QString& connectionString);
    Recordset OpenSchema(int schema);
    // One statement of the engine's own text; refused (EngineError) by an engine that runs none.
    void Execute(const QString& sql);
    void Close();

    bool isOpen() const { return backend_ != nullptr; }
    // The engine behind the connection, for members beyond the classic ones.
    engine::Backend& backend() const;
    std::shared_ptr<engine::Backend> sharedBackend() const;

  private:
    std::shared_ptr<engine::Backend> backend_;
};

} // namespace tw::classic
