#include <MimeAssociations.h>

#include <BootPaths.h>
#include <File.h>

#include <cstdlib>
#include <fnmatch.h>
#include <sstream>

namespace BPrivate {

namespace {

// Files larger than this are not association files; reading stops there.
constexpr size_t kMaxFileSize = size_t{4} * 1024 * 1024;

// Through BFile, so that the descriptor never reaches a launched program and
// a FIFO in a file's place cannot hang the launch.
std::optional<std::string> ReadSmallFile(const std::string& path) {
    BFile file(path.c_str(), B_READ_ONLY);
    if (file.InitCheck() != B_OK)
        return std::nullopt;
    std::string text(static_cast<size_t>(kMaxFileSize), '\0');
    size_t length = 0;
    while (length < text.size()) {
        const ssize_t count = file.Read(text.data() + length, text.size() - length);
        if (count < 0)
            return std::nullopt;
        if (count == 0)
            break;
        length += static_cast<size_t>(count);
    }
    text.resize(length);
    return text;
}

std::vector<std::string> SplitList(const std::string& list, char separator) {
    std::vector<std::string> items;
    std::string item;
    std::istringstream stream(list);
    while (std::getline(stream, item, separator)) {
        if (!item.empty())
            items.push_back(item);
    }
    return items;
}

std::vector<std::string> Folders(const char* homeVariable, const std::string& homeDefault,
                                 const char* listVariable, const char* listDefault) {
    std::vector<std::string> folders;
    const char* home = std::getenv(homeVariable);
    folders.push_back(home != nullptr && home[0] == '/' ? std::string(home) : homeDefault);
    const char* list = std::getenv(listVariable);
    for (const std::string& folder :
         SplitList(list != nullptr && list[0] != '\0' ? list : listDefault, ':')) {
        if (folder[0] == '/')
            folders.push_back(folder);
    }
    return folders;
}

// The desktop ids that one group of a mimeapps.list gives for the type.
std::vector<std::string> AssociatedIds(const std::string& text, const std::string& group,
                                       const std::string& mimeType) {
    std::istringstream lines(text);
    std::string line;
    bool inGroup = false;
    while (std::getline(lines, line)) {
        line = TrimBlanks(line);
        if (line.empty() || line[0] == '#')
            continue;
        if (line[0] == '[') {
            inGroup = line.size() == group.size() + 2 && line.back() == ']' &&
                      line.compare(1, group.size(), group) == 0;
            continue;
        }
        const size_t equals = line.find('=');
        if (inGroup && equals != std::string::npos &&
            TrimBlanks(line.substr(0, equals)) == mimeType)
            return SplitList(TrimBlanks(line.substr(equals + 1)), ';');
    }
    return {};
}

std::optional<DesktopEntry> UsableDesktopEntry(const std::string& desktopId) {
    // A desktop id is a file name; one that climbs out of applications/
    // names nothing.
    if (desktopId.find('/') != std::string::npos || desktopId == "." || desktopId == "..")
        return std::nullopt;
    for (const std::string& folder : DataFolders()) {
        std::string path = folder;
        path += "/applications/";
        path += desktopId;
        const auto text = ReadSmallFile(path);
        if (!text)
            continue;
        auto entry = ParseDesktopEntry(*text);
        if (entry && entry->type == "Application" && !entry->hidden && !entry->exec.empty())
            return entry;
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace

std::vector<std::string> DataFolders() {
    return Folders("XDG_DATA_HOME", HomeFolder() + "/.local/share", "XDG_DATA_DIRS",
                   "/usr/local/share:/usr/share");
}

std::vector<std::string> ConfigFolders() {
    return Folders("XDG_CONFIG_HOME", HomeFolder() + "/.config", "XDG_CONFIG_DIRS", "/etc/xdg");
}

std::string MimeTypeForFile(const std::string& path) {
    const std::string name = path.substr(path.rfind('/') + 1);
    std::string bestType;
    int bestWeight = -1;
    size_t bestLength = 0;
    for (const std::string& folder : DataFolders()) {
        const auto text = ReadSmallFile(folder + "/mime/globs2");
        if (!text)
            continue;
        std::istringstream lines(*text);
        std::string line;
        while (std::getline(lines, line)) {
            if (line.empty() || line[0] == '#')
                continue;
            // weight:type:glob[:flags]
            const std::vector<std::string> fields = SplitList(line, ':');
            if (fields.size() < 3)
                continue;
            const int weight = std::atoi(fields[0].c_str());
            const std::string& glob = fields[2];
            const bool caseSensitive =
                fields.size() > 3 && fields[3].find("cs") != std::string::npos;
            if (fnmatch(glob.c_str(), name.c_str(), caseSensitive ? 0 : FNM_CASEFOLD) != 0)
                continue;
            if (weight > bestWeight || (weight == bestWeight && glob.size() > bestLength)) {
                bestType = fields[1];
                bestWeight = weight;
                bestLength = glob.size();
            }
        }
    }
    return bestType;
}

std::optional<DesktopEntry> PreferredApplication(const std::string& mimeType) {
    std::vector<std::string> lists;
    for (const std::string& folder : ConfigFolders())
        lists.push_back(folder + "/mimeapps.list");
    for (const std::string& folder : DataFolders())
        lists.push_back(folder + "/applications/mimeapps.list");

    for (const char* group : {"Default Applications", "Added Associations"}) {
        for (const std::string& list : lists) {
            const auto text = ReadSmallFile(list);
            if (!text)
                continue;
            for (const std::string& desktopId : AssociatedIds(*text, group, mimeType)) {
                if (auto entry = UsableDesktopEntry(desktopId))
                    return entry;
            }
        }
    }
    return std::nullopt;
}

} // namespace BPrivate
