#include "RunningMap.h"

#include <InterfaceDefs.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

std::string Flattened(const BMessage& message) {
    std::string bytes(size_t(message.FlattenedSize()), '\0');
    message.Flatten(bytes.data(), ssize_t(bytes.size()));
    return bytes;
}

RunningMap::RunningMap(const BMessage& settings, const BMessage& loadedProbe) {
    char folder[] = "/tmp/velnor-bench.XXXXXX";
    fFolder = mkdtemp(folder);
    fPath = fFolder + "/velnor_settings";
    std::string flat = Flattened(settings);
    FILE* file = fopen(fPath.c_str(), "wb");
    fwrite(flat.data(), 1, flat.size(), file);
    fclose(file);

    fMap = new KeyCommandMap(fPath.c_str());
    fExecutor = new CommandExecutor();
    fExecutorMessenger = BMessenger(fExecutor, nullptr);
    fMap->Run();
    fExecutor->Run();
    BList out;
    while (fMap->KeyEvent(&loadedProbe, &out, fExecutorMessenger) != B_SKIP_MESSAGE)
        usleep(1000);
}

RunningMap::~RunningMap() {
    fMap->CancelReloads();
    if (fMap->Lock())
        fMap->Quit();
    if (fExecutor->Lock())
        fExecutor->Quit();
    unlink(fPath.c_str());
    rmdir(fFolder.c_str());
}

filter_result RunningMap::Filter(BMessage* event, BList* out) {
    filter_result result = fMap->KeyEvent(event, out, fExecutorMessenger);
    fMap->DrainInjectedEvents(event, out, fExecutorMessenger);
    return result;
}
