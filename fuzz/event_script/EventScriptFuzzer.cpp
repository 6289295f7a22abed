// Every line of any text parses to an action, to nothing, or to an error
// that says something.
#include "EventScript.h"

#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        std::optional<ScriptAction> action;
        std::string error;
        if (!ParseScriptLine(line, &action, &error) && (action.has_value() || error.empty()))
            std::abort();
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
    return 0;
}
