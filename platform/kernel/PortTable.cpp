#include <PortTable.h>

#include <map>
#include <mutex>

namespace BPrivate {

namespace {

struct PortTable {
    std::mutex mutex;
    std::map<port_id, std::shared_ptr<LocalPort>> ports;
};

// Never destroyed: detached server threads and exit handlers may still look
// ports up while static destructors run.
PortTable& ThePortTable() {
    static PortTable* table = new PortTable;
    return *table;
}

} // namespace

std::shared_ptr<LocalPort> FindLocalPort(port_id id) {
    PortTable& table = ThePortTable();
    std::lock_guard lock(table.mutex);
    auto found = table.ports.find(id);
    return found == table.ports.end() ? nullptr : found->second;
}

port_id FindLocalPortByName(const char* name) {
    PortTable& table = ThePortTable();
    std::lock_guard lock(table.mutex);
    for (auto& [id, port] : table.ports) {
        if (port->Name() == name && !port->IsClosed())
            return id;
    }
    return B_NAME_NOT_FOUND;
}

bool InsertLocalPort(std::shared_ptr<LocalPort> port) {
    PortTable& table = ThePortTable();
    std::lock_guard lock(table.mutex);
    if (table.ports.size() >= B_MAX_PORT_COUNT)
        return false;
    port_id id = port->Id();
    return table.ports.emplace(id, std::move(port)).second;
}

std::shared_ptr<LocalPort> RemoveLocalPort(port_id id) {
    PortTable& table = ThePortTable();
    std::lock_guard lock(table.mutex);
    auto found = table.ports.find(id);
    if (found == table.ports.end())
        return nullptr;
    std::shared_ptr<LocalPort> port = std::move(found->second);
    table.ports.erase(found);
    return port;
}

std::vector<port_id> LocalPortIds() {
    PortTable& table = ThePortTable();
    std::lock_guard lock(table.mutex);
    std::vector<port_id> ids;
    for (auto& entry : table.ports)
        ids.push_back(entry.first);
    return ids;
}

} // namespace BPrivate
