// Starting the platform's programs for a benchmark, in a home of their own.
#pragma once

#include <spawn.h>
#include <string>
#include <sys/types.h>
#include <vector>

// Spawns args[0] with args, HOME and XDG_CONFIG_HOME set to home and the
// rest of the environment kept; actions may be NULL. Throws when it cannot.
pid_t SpawnInHome(const std::vector<std::string>& args, const std::string& home,
                  const posix_spawn_file_actions_t* actions = nullptr);
