#include <NodePaths.h>

#include <map>
#include <mutex>

namespace BPrivate {

namespace {

// Far more than the nodes a process watches; past it, the entry of the
// lowest node gives way.
constexpr size_t kMaxRememberedNodes = 1024;

struct NodePathTable {
    std::mutex lock;
    std::map<node_ref, std::string> paths;
};

NodePathTable& Table() {
    static NodePathTable table;
    return table;
}

} // namespace

void RememberNodePath(const node_ref& node, const std::string& path) {
    NodePathTable& table = Table();
    std::lock_guard<std::mutex> guard(table.lock);
    if (table.paths.size() >= kMaxRememberedNodes && table.paths.count(node) == 0)
        table.paths.erase(table.paths.begin());
    table.paths[node] = path;
}

std::string FindNodePath(const node_ref& node) {
    NodePathTable& table = Table();
    std::lock_guard<std::mutex> guard(table.lock);
    auto found = table.paths.find(node);
    return found == table.paths.end() ? std::string() : found->second;
}

} // namespace BPrivate
